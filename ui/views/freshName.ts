// Accessible names that stay current. The web engine tells assistive
// technology of no change to an element's name, and screen readers keep the
// name they read first, so a control whose name changes is drawn as a new
// element: the reader meets it afresh and reads its name anew.
import { useLayoutEffect, useReducer, useRef, type RefCallback } from "react";

export interface FreshName {
  /** The React key of the element: it changes with what it says. */
  key: string;
  ref: RefCallback<HTMLElement>;
  onBlur: () => void;
}

/**
 * `quiet` is what may change under the reader's cursor (a balance, a count):
 * while the element has the focus a new `quiet` waits until the focus
 * leaves, so it is not read out again and again. `loud` is what pressing the
 * control changes (pinned, panel open): a new `loud` makes the new element
 * take the focus at once, and the reader speaks it whole, name, state and
 * description, instead of a bare "pressed".
 */
export function useFreshName(quiet: string, loud = ""): FreshName {
  const element = useRef<HTMLElement | null>(null);
  const shown = useRef({ quiet, loud });
  const refocus = useRef(false);
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  const focused = element.current !== null && element.current === document.activeElement;
  if (shown.current.loud !== loud) {
    shown.current = { quiet, loud };
    refocus.current ||= focused;
  } else if (shown.current.quiet !== quiet && !focused) {
    shown.current = { quiet, loud };
  }

  useLayoutEffect(() => {
    if (!refocus.current) return;
    refocus.current = false;
    element.current?.focus({ preventScroll: true });
  });

  return {
    key: `${shown.current.quiet}|${shown.current.loud}`,
    ref: (node) => {
      element.current = node;
    },
    onBlur: () => {
      if (shown.current.quiet !== quiet) redraw();
    },
  };
}
