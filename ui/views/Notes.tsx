// Small blocks every panel uses: a note for empty lists and one for loading.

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
