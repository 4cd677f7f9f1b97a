// Keeps the window as tall as the page's outermost element, and tells the
// style sheet how tall the page may grow (--page-room on the document): the
// work area of the window's monitor, in page pixels.
import { type RefObject, useLayoutEffect } from "react";

import { fitWindowHeight } from "./desktop";

/** The work area's height in page pixels, or null when unknown. The screen
 *  reports logical pixels; the desktop's text scale zooms the page, which
 *  the window's outer (logical) and inner (page) widths show. */
export function pageRoom(): number | null {
  const available = window.screen?.availHeight ?? 0;
  const { innerWidth, outerWidth } = window;
  if (!(available > 0 && innerWidth > 0 && outerWidth > 0)) return null;
  return Math.floor((available * innerWidth) / outerWidth);
}

function setPageRoom(): void {
  const room = pageRoom();
  const style = document.documentElement.style;
  const value = room === null ? "" : `${room}px`;
  if (style.getPropertyValue("--page-room") === value) return;
  if (value) style.setProperty("--page-room", value);
  else style.removeProperty("--page-room");
}

/** Follows `element`'s rendered height: fits the window once now and again
 *  after every change. Returns the function that stops following. */
export function observeWindowFit(element: Element): () => void {
  let last: number | null = null;
  // A new text scale or monitor changes the room, not necessarily the height.
  setPageRoom();
  window.addEventListener("resize", setPageRoom);
  const fit = () => {
    const height = element.getBoundingClientRect().height;
    if (height === last) return;
    last = height;
    void fitWindowHeight(height);
  };
  fit();
  const stopRoom = () => window.removeEventListener("resize", setPageRoom);
  if (typeof ResizeObserver === "undefined") return stopRoom;
  const observer = new ResizeObserver(fit);
  observer.observe(element);
  return () => {
    observer.disconnect();
    stopRoom();
  };
}

/** For the root view: follows the element behind `ref` while mounted. */
export function useWindowFit(ref: RefObject<Element | null>): void {
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    return observeWindowFit(element);
  }, [ref]);
}
