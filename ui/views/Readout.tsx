// A value a panel shows, as a screen reader reaches it: a list item that Tab
// stops at and that is read as one phrase, its label first ("Hull 40 of
// 100"), kept current as the value changes. What it shows is hidden from the
// reader, which has the phrase: Orca passes over a focused list item that
// has parts of its own, expecting to read them as text, which this engine's
// text interface gives it nothing of.
import type { ReactNode } from "react";
import { formatNumber } from "../core";
import { useFreshName } from "./freshName";

/** A number as a screen reader says it: grouped, or "unknown" when missing
 *  (rather than the dash the eye sees). */
export function spokenNumber(value: number | string | null | undefined): string {
  const text = formatNumber(value);
  return text === "—" ? "unknown" : text;
}

// Takes no box of its own, so the row lays out its parts as before.
const SHOWN_ONLY = { display: "contents" } as const;

interface Props {
  name: string;
  className: string;
  children: ReactNode;
}

export function Readout({ name, className, children }: Props) {
  const fresh = useFreshName(name);
  return (
    <div
      key={fresh.key}
      ref={fresh.ref}
      onBlur={fresh.onBlur}
      className={className}
      role="listitem"
      tabIndex={0}
      aria-label={name}
    >
      <span aria-hidden="true" style={SHOWN_ONLY}>
        {children}
      </span>
    </div>
  );
}

/** The " · " between the parts of a line: seen, not read out ("middle dot"). */
export function Dot() {
  return (
    <>
      {" "}
      <span aria-hidden="true">·</span>{" "}
    </>
  );
}
