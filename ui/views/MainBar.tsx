// The 40-pixel bar: status, gold, the panel buttons, the live dot and the
// window controls. It is 400 pixels wide, or as much wider as its status
// needs (useBarWidth).
import { memo, type ReactNode, useRef } from "react";
import { formatNumber, setPinned, togglePanel, type GameState, type PanelKey } from "../core";
import { dragRegion } from "./dragRegion";
import { useFreshName } from "./freshName";
import { HideButton } from "./MiniBar";
import { PANEL_NAMES } from "./panels";
import { StatusButton } from "./StatusButton";
import { useBarWidth } from "./useBarWidth";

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

interface PanelButtonProps {
  panel: PanelKey;
  openPanel: PanelKey | null;
  className: string;
  title?: string;
  label?: string;
  /** The accessible name as it changes (`label`, or the shown text without
   *  one): each new one makes the button new to a screen reader. */
  name?: string;
  children: ReactNode;
}

/** A toggle button that opens and closes one panel. */
function PanelButton({ panel, openPanel, className, title = PANEL_NAMES[panel], label, name, children }: PanelButtonProps) {
  const on = openPanel === panel;
  // Pressing it is spoken as the button whole, with its title: what opened.
  const fresh = useFreshName(name ?? label ?? "", on ? "open" : "closed");
  return (
    <button
      type="button"
      key={fresh.key}
      ref={fresh.ref}
      onBlur={fresh.onBlur}
      className={on ? `${className} on` : className}
      title={title}
      aria-label={label}
      aria-pressed={on}
      data-panel={panel}
      onClick={() => togglePanel(panel)}
    >
      {children}
    </button>
  );
}

export const MainBar = memo(function MainBar({ state, openPanel, live, unread, muted, updateVersion, pinned }: Props) {
  const docked = !state.flight && state.location?.type === "destination";
  const pinTitle = pinned ? "Unpin (let other windows cover)" : "Pin always-on-top";
  const menuTitle = updateVersion != null ? `Update ${updateVersion} available` : "More";
  const bar = useRef<HTMLDivElement>(null);
  useBarWidth(bar, state.flight?.arriveAt ?? null);
  const gold = `${formatNumber(state.gold)}g`;
  // Pressing the pin button changes its name: the new one is spoken at once.
  const pin = useFreshName("", pinTitle);
  return (
    <div className="bar" ref={bar}>
      <span className="grip" title="Drag to move" aria-hidden="true" {...dragRegion}>
        ⠿
      </span>
      <StatusButton state={state} openPanel={openPanel} />
      <PanelButton panel="more" openPanel={openPanel} className="bar-gold" name={gold}>
        {gold}{" "}
        <span className="caret" aria-hidden="true">
          ▾
        </span>
      </PanelButton>
      <PanelButton panel="fly" openPanel={openPanel} className="bar-btn">
        Fly
      </PanelButton>
      <PanelButton
        panel="events"
        openPanel={openPanel}
        className="bar-btn"
        label={unread > 0 ? `Events, ${unreadText(unread)} unread` : "Events"}
      >
        🔔{unread > 0 && <span className="badge">{unreadText(unread)}</span>}
      </PanelButton>
      <PanelButton
        panel="alarms"
        openPanel={openPanel}
        className="bar-btn"
        label={muted ? "Alarms & cooldowns, sound muted" : "Alarms & cooldowns"}
      >
        ⏰{muted && <span className="badge dot-badge muted-badge" />}
      </PanelButton>
      {docked && (
        <PanelButton panel="station" openPanel={openPanel} className="bar-btn" label="Station shop">
          🛒
        </PanelButton>
      )}
      <span
        className={live ? "dot s-ok" : "dot s-off"}
        style={{ margin: "0 1px" }}
        title={live ? "Live" : "Polling"}
        role="img"
        aria-label={live ? "Live" : "Polling"}
      />
      <PanelButton panel="menu" openPanel={openPanel} className="bar-btn" title={menuTitle} label={menuTitle}>
        ⋯{updateVersion != null && <span className="badge dot-badge" />}
      </PanelButton>
      <button
        type="button"
        key={pin.key}
        ref={pin.ref}
        onBlur={pin.onBlur}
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
