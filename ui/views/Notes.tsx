// Small blocks every panel uses: a note for empty lists, one for loading, the
// error box, what a panel shows before its first data, and what a button busy
// with its action says to a screen reader.
import { useLayoutEffect, useRef } from "react";

export function EmptyNote({ text }: { text: string }) {
  return <div className="empty muted">{text}</div>;
}

export function LoadingNote({ label }: { label?: string }) {
  return <div className="empty muted">{label ?? "Loading…"}</div>;
}

/**
 * The box that shows a failure. It takes the focus as it appears (while the
 * page has the keyboard), so that a screen reader speaks it at once: the
 * engine's alerts and live regions reach no reader on this desktop
 * (Orca's WebKitGTK support presents neither). Tab reaches it afterwards.
 */
export function ErrorBox({ text }: { text: string | null | undefined }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (text && document.hasFocus()) box.current?.focus({ preventScroll: true });
  }, [text]);
  if (!text) return null;
  // Named by its text, which a reader speaks with the role (an alert's text
  // is not its name by itself); a new text is a new box, read anew.
  return (
    <div className="banner err" role="alert" tabIndex={0} aria-label={text} key={text} ref={box}>
      {text}
    </div>
  );
}

/** A panel's view before its first data: the failed load's error in a box,
 *  else the loading note. */
export function LoadingPanel({ label, error }: { label: string; error: string | null }) {
  if (!error) return <LoadingNote label={label} />;
  return (
    <div className="panel">
      <ErrorBox text={error} />
    </div>
  );
}

/** Props for a button that shows "…" while its action runs: its name keeps
 *  the action and says that it is under way. */
export function busyProps(busy: boolean, name: string) {
  return { "aria-label": busy ? `${name}, in progress` : name, "aria-busy": busy || undefined };
}
