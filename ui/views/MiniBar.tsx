// The short bar shown above the login, connecting and updating screens.
import { hideToTray } from "../core";
import { dragRegion } from "./dragRegion";

export function MiniBar() {
  return (
    <div className="bar">
      <span className="grip" title="Drag to move" aria-hidden="true" {...dragRegion}>
        ⠿
      </span>
      <span className="bar-stat label muted" {...dragRegion}>
        Nebulark Companion
      </span>
      <HideButton />
    </div>
  );
}

export function HideButton() {
  return (
    <button type="button" className="win-ctrl" title="Hide to tray" aria-label="Hide to tray" onClick={() => void hideToTray()}>
      ✕
    </button>
  );
}
