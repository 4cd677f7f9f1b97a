// The "⋯" panel: the update card, launch at login, refresh and log out.

// Release notes keep their line breaks and runs of blanks, and wrap long lines.
const NOTES_STYLE = { whiteSpace: "pre-wrap", overflowWrap: "anywhere" } as const;

export interface UpdateOffer {
  version: string;
  notes?: string | null;
}

interface Props {
  update: UpdateOffer | null | undefined;
  updating: boolean;
  updateProgress: number | null | undefined;
  onInstallUpdate: () => unknown;
  autoStart: boolean;
  onToggleAutostart: () => unknown;
  onRefresh: () => unknown;
  onLogout: () => unknown;
}

export function MenuPanel(props: Props) {
  const { update, updating, updateProgress } = props;
  return (
    <div className="panel">
      {update && (
        <div className="update-card">
          <div className="small">
            Update <b>{update.version}</b> available
          </div>
          {update.notes ? (
            <div className="muted tiny" style={NOTES_STYLE}>
              {update.notes}
            </div>
          ) : null}
          <button type="button" disabled={updating} onClick={() => void props.onInstallUpdate()}>
            {updating ? (updateProgress != null ? `Installing… ${updateProgress}%` : "Installing…") : "Install & restart"}
          </button>
        </div>
      )}
      <label className="autostart muted small">
        <input type="checkbox" checked={props.autoStart} onChange={() => void props.onToggleAutostart()} />
        Launch on system startup
      </label>
      <div className="dash-foot">
        <button type="button" className="ghost" onClick={() => void props.onRefresh()}>
          Refresh
        </button>
        <button type="button" className="ghost" onClick={() => void props.onLogout()}>
          Log out
        </button>
      </div>
    </div>
  );
}
