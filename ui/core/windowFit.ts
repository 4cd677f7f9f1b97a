// Keeps the window as tall as the page's outermost element.
import { type RefObject, useLayoutEffect } from "react";

import { fitWindowHeight } from "./desktop";

/** Follows `element`'s rendered height: fits the window once now and again
 *  after every change. Returns the function that stops following. */
export function observeWindowFit(element: Element): () => void {
  let last: number | null = null;
  const fit = () => {
    const height = element.getBoundingClientRect().height;
    if (height === last) return;
    last = height;
    void fitWindowHeight(height);
  };
  fit();
  if (typeof ResizeObserver === "undefined") return () => {};
  const observer = new ResizeObserver(fit);
  observer.observe(element);
  return () => observer.disconnect();
}

/** For the root view: follows the element behind `ref` while mounted. */
export function useWindowFit(ref: RefObject<Element | null>): void {
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    return observeWindowFit(element);
  }, [ref]);
}
