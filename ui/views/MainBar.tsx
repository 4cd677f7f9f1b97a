// The 40-pixel bar: status, gold, the panel buttons, the live dot and the
// window controls.
import { memo } from "react";
import {
  formatDuration,
  formatNumber,
  setPinned,
  statusDot,
  togglePanel,
  useCountdownSeconds,
  type GameState,
  type PanelKey,
} from "../core";
import { dragRegion } from "./dragRegion";
import { HideButton } from "./MiniBar";

/** The status dot class and label text for the status button. */
export function statusLine(state: GameState, arriveIn: number | null): { dot: string; label: string } {
  const flight = state.flight;
  if (flight) {
    const where = flight.direction === "return" ? "Home" : flight.destinationName || "Station";
    return { dot: "s-blue", label: `${formatDuration(arriveIn ?? 0)} → ${where}` };
  }
  return { dot: statusDot(state.status), label: `${state.status} · ${state.location?.name ?? ""}` };
}

// Only this small part follows the flight's countdown, and it redraws only
// when the shown text changes (once a minute for flights over an hour).
function StatusContent({ state }: { state: GameState }) {
  const arriveIn = useCountdownSeconds(state.flight?.arriveAt ?? null, formatDuration);
  const { dot, label } = statusLine(state, arriveIn);
  return (
    <>
      <span className={`dot ${dot}`} aria-hidden="true" />
      <span className="label">{label}</span>
    </>
  );
}

function unreadText(count: number): string {
  return count > 99 ? "99+" : String(count);
}

interface Props {
  state: GameState;
  openPanel: PanelKey | null;
  live: boolean;
  unread: number;
  muted: boolean;
  updateVersion: string | null;
  pinned: boolean;
}

export const MainBar = memo(function MainBar({ state, openPanel, live, unread, muted, updateVersion, pinned }: Props) {
  const on = (key: PanelKey, base: string) => (openPanel === key ? `${base} on` : base);
  const docked = !state.flight && state.location?.type === "destination";
  const pinTitle = pinned ? "Unpin (let other windows cover)" : "Pin always-on-top";
  const menuTitle = updateVersion != null ? `Update ${updateVersion} available` : "More";
  return (
    <div className="bar">
      <span className="grip" title="Drag to move" aria-hidden="true" {...dragRegion}>
        ⠿
      </span>
      <button
        type="button"
        className={on("status", "bar-stat")}
        title="Pilot & ship status"
        aria-pressed={openPanel === "status"}
        onClick={() => togglePanel("status")}
      >
        <StatusContent state={state} />
      </button>
      <button
        type="button"
        className={on("more", "bar-gold")}
        title="Wallet"
        aria-pressed={openPanel === "more"}
        onClick={() => togglePanel("more")}
      >
        {formatNumber(state.gold)}g{" "}
        <span className="caret" aria-hidden="true">
          ▾
        </span>
      </button>
      <button
        type="button"
        className={on("fly", "bar-btn")}
        title="Fly"
        aria-pressed={openPanel === "fly"}
        onClick={() => togglePanel("fly")}
      >
        Fly
      </button>
      <button
        type="button"
        className={on("events", "bar-btn")}
        title="Events"
        aria-label={unread > 0 ? `Events, ${unread} unread` : "Events"}
        aria-pressed={openPanel === "events"}
        onClick={() => togglePanel("events")}
      >
        🔔{unread > 0 && <span className="badge">{unreadText(unread)}</span>}
      </button>
      <button
        type="button"
        className={on("alarms", "bar-btn")}
        title="Alarms & cooldowns"
        aria-label={muted ? "Alarms & cooldowns, sound muted" : "Alarms & cooldowns"}
        aria-pressed={openPanel === "alarms"}
        onClick={() => togglePanel("alarms")}
      >
        ⏰{muted && <span className="badge dot-badge muted-badge" />}
      </button>
      {docked && (
        <button
          type="button"
          className={on("station", "bar-btn")}
          title="Station shop"
          aria-label="Station shop"
          aria-pressed={openPanel === "station"}
          onClick={() => togglePanel("station")}
        >
          🛒
        </button>
      )}
      <span
        className={live ? "dot s-ok" : "dot s-off"}
        style={{ margin: "0 1px" }}
        title={live ? "Live" : "Polling"}
        role="img"
        aria-label={live ? "Live" : "Polling"}
      />
      <button
        type="button"
        className={on("menu", "bar-btn")}
        title={menuTitle}
        aria-label={menuTitle}
        aria-pressed={openPanel === "menu"}
        onClick={() => togglePanel("menu")}
      >
        ⋯{updateVersion != null && <span className="badge dot-badge" />}
      </button>
      <button
        type="button"
        className="win-ctrl"
        title={pinTitle}
        aria-label={pinTitle}
        onClick={() => void setPinned(!pinned)}
      >
        {pinned ? "📌" : "📍"}
      </button>
      <HideButton />
    </div>
  );
});
