// The bar's status button: the status dot and a label in two parts, the
// status word (or, in flight, the countdown and its arrow), which is never
// cut, and the location or destination after it, which gives way with an
// ellipsis. Hidden beside them, the widest text the first part can take in
// this state, which the bar measures to know how wide it must be
// (useBarWidth).
import { useId } from "react";

import {
  formatDuration,
  statusDot,
  togglePanel,
  useCountdownSeconds,
  type GameState,
  type PanelKey,
} from "../core";
import { useFreshName } from "./freshName";
import { PANEL_NAMES } from "./panels";

export interface StatusLine {
  dot: string;
  /** Shown whole: "Docked · ", "4m 05s → ". */
  head: string;
  /** Cut with an ellipsis when the bar is too narrow. */
  tail: string;
  /** The whole label as a screen reader should speak it. */
  spoken: string;
  /** The widest heads this one can turn into before the state changes, each
   *  with what the tail keeps when it is cut short (cutTail). */
  widest: string[];
}

const ARROW = " → ";
const SEPARATOR = " · ";

// A cut text keeps its first character before the ellipsis: the engine
// clips rather than drop it.
const cutTail = (tail: string) => (tail ? `${Array.from(tail)[0]}…` : "");

// Digits are drawn at equal widths (tabular figures), so a countdown's text
// is as wide as the same text with every digit 0.
const zeroed = (text: string) => text.replace(/\d/g, "0");

export function statusLine(state: GameState, arriveIn: number | null): StatusLine {
  const flight = state.flight;
  if (flight) {
    const where = flight.direction === "return" ? "Home" : flight.destinationName || "Station";
    const left = formatDuration(arriveIn ?? 0);
    // Counting down, the text only loses digits, except when the hours give
    // way to minutes and seconds, which can be wider.
    const widest = [zeroed(left), ...((arriveIn ?? 0) >= 3600 ? ["00m 00s"] : [])];
    return {
      dot: "s-blue",
      head: left + ARROW,
      tail: where,
      spoken: `${left} to ${where}`,
      widest: widest.map((text) => text + ARROW + cutTail(where)),
    };
  }
  const where = state.location?.name ?? "";
  const head = state.status + SEPARATOR;
  return {
    dot: statusDot(state.status),
    head,
    tail: where,
    spoken: where ? `${state.status}, ${where}` : state.status,
    widest: [head + cutTail(where)],
  };
}

export function StatusButton({ state, openPanel }: { state: GameState; openPanel: PanelKey | null }) {
  const arriveIn = useCountdownSeconds(state.flight?.arriveAt ?? null, formatDuration);
  const { dot, head, tail, spoken, widest } = statusLine(state, arriveIn);
  const on = openPanel === "status";
  const name = PANEL_NAMES.status;
  const described = useId();
  // A new status or location, or opening the panel, is read afresh; the
  // countdown's every second is not.
  const fresh = useFreshName(state.flight ? tail : spoken, on ? "open" : "closed");
  return (
    <button
      type="button"
      key={fresh.key}
      ref={fresh.ref}
      onBlur={fresh.onBlur}
      className={on ? "bar-stat on" : "bar-stat"}
      title={`${name}\n${(head + tail).trimEnd()}`}
      aria-label={name}
      aria-describedby={described}
      aria-pressed={on}
      data-panel="status"
      onClick={() => togglePanel("status")}
    >
      <span className={`dot ${dot}`} aria-hidden="true" />
      <span className="label">
        <span className="label-head">{head}</span>
        <span className="label-tail">{tail}</span>
      </span>
      <span id={described} className="sr-only">
        {spoken}
      </span>
      <span className="label-widest" aria-hidden="true">
        {widest.map((text, i) => (
          <span key={i}>{text}</span>
        ))}
      </span>
    </button>
  );
}
