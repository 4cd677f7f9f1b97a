// Small blocks every panel uses: a note for empty lists, one for loading, the
// error box, what a panel shows before its first data, and what a button busy
// with its action says to a screen reader.

export function EmptyNote({ text }: { text: string }) {
  return <div className="empty muted">{text}</div>;
}

export function LoadingNote({ label }: { label?: string }) {
  return <div className="empty muted">{label ?? "Loading…"}</div>;
}

/** The box that shows a panel's own failure. */
export function ErrorBox({ text }: { text: string | null | undefined }) {
  if (!text) return null;
  return (
    <div className="banner err" role="alert">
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
