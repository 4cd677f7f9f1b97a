// A value a panel shows, as a screen reader reaches it: a list item that Tab
// stops at and that is read as one phrase, its label first ("Hull 40 of
// 100"), kept current as the value changes.
import type { ReactNode } from "react";
import { formatNumber } from "../core";
import { useFreshName } from "./freshName";

/** A number as a screen reader says it: grouped, or "unknown" when missing
 *  (rather than the dash the eye sees). */
export function spokenNumber(value: number | string | null | undefined): string {
  const text = formatNumber(value);
  return text === "—" ? "unknown" : text;
}

interface Props {
  name: string;
  className: string;
  /** A list item unless it stands alone ("group"). */
  role?: "listitem" | "group";
  children: ReactNode;
}

export function Readout({ name, className, role = "listitem", children }: Props) {
  const fresh = useFreshName(name);
  return (
    <div
      key={fresh.key}
      ref={fresh.ref}
      onBlur={fresh.onBlur}
      className={className}
      role={role}
      tabIndex={0}
      aria-label={name}
    >
      {children}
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
