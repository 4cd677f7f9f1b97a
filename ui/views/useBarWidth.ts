// How wide the bar must be for its status never to be cut. Every other part
// of the bar keeps its size and the status label takes what is left, so the
// bar needs its present width, less the label's, plus the widest the label's
// uncut part can take in this state (StatusButton). During one flight that
// need only grows, so the bar holds still while its countdown runs.
import { type RefObject, useLayoutEffect, useRef } from "react";

import { setWantedWidth } from "../core";

export interface BarNeed {
  /** What the bar's other parts, gaps and edges take. */
  fixed: number;
  /** What the status label needs to show its uncut part and an ellipsis. */
  status: number;
}

/** The bar's need as laid out now, or null before it is laid out. */
export function measureBarNeed(bar: HTMLElement): BarNeed | null {
  const shell = bar.closest(".shell") ?? bar;
  const label = bar.querySelector(".bar-stat .label");
  const head = bar.querySelector(".bar-stat .label-head");
  const widest = bar.querySelector(".bar-stat .label-widest");
  if (!label || !head || !widest) return null;
  const width = (element: Element) => element.getBoundingClientRect().width;
  const shellWidth = width(shell);
  if (!(shellWidth > 0)) return null;
  // A pixel more than the text: with exactly the ellipsis's width left, the
  // engine's rounding can find no room for it and cut the text bare.
  return { fixed: shellWidth - width(label), status: Math.max(width(head), width(widest)) + 1 };
}

/** Keeps the window as wide as the bar behind `bar` needs while it is shown.
 *  `holdKey` names the running flight (null outside one): while it stays the
 *  same, the status part of the need never shrinks. */
export function useBarWidth(bar: RefObject<HTMLElement | null>, holdKey: string | number | null): void {
  const held = useRef<{ key: string | number | null; status: number }>({ key: null, status: 0 });

  // Again after every drawing of the bar, whose parts come and go.
  useLayoutEffect(() => {
    const element = bar.current;
    if (!element) return;
    const measure = () => {
      const need = measureBarNeed(element);
      if (!need) return;
      const last = held.current;
      const status = holdKey !== null && last.key === holdKey ? Math.max(last.status, need.status) : need.status;
      held.current = { key: holdKey, status };
      setWantedWidth(need.fixed + status);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    for (const part of element.querySelectorAll(":scope > *, .label, .label-head, .label-widest")) observer.observe(part);
    return () => observer.disconnect();
  });

  useLayoutEffect(() => () => setWantedWidth(null), []);
}
