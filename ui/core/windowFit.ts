// Keeps the window as tall as the page's outermost element and as wide as the
// bar asks for (400 pixels unless its status needs more), and tells the style
// sheet how tall the page may grow (--page-room on the document): the work
// area of the window's monitor, in page pixels.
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

// The width the bar asks for, in page pixels; null gives the standard width.
let wantedWidth: number | null = null;
let refit: (() => void) | null = null;

/** Asks for a window `width` page pixels wide (rounded up), or, with null,
 *  for the standard width; the window follows at once when it is watched. */
export function setWantedWidth(width: number | null): void {
  const next = width === null || !Number.isFinite(width) ? null : Math.ceil(width - 0.01);
  if (next === wantedWidth) return;
  wantedWidth = next;
  refit?.();
}

/** Follows `element`'s rendered height: fits the window once the page's first
 *  frame is drawn and again after every change. Returns the function that stops following. */
export function observeWindowFit(element: Element): () => void {
  let last: { width: number | null; height: number } | null = null;
  // A new text scale or monitor changes the room, not necessarily the height.
  setPageRoom();
  window.addEventListener("resize", setPageRoom);
  // The first fit waits until the page's first frame is out: a resize while
  // the engine draws that frame makes it set the frame aside and draw the
  // page again at the new size, which shows the page later. The second
  // animation frame comes once the first has been drawn.
  let drawn = false;
  const fit = () => {
    if (!drawn) return;
    const height = element.getBoundingClientRect().height;
    if (last && height === last.height && wantedWidth === last.width) return;
    last = { width: wantedWidth, height };
    void fitWindowHeight(height, wantedWidth ?? undefined);
  };
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => {
      drawn = true;
      fit();
    });
  });
  refit = fit;
  const stopRoom = () => {
    cancelAnimationFrame(frame);
    window.removeEventListener("resize", setPageRoom);
    if (refit === fit) refit = null;
  };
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
