// The panels' names and the way back from a panel to the bar button that
// opens it, shared by the bar, the root view and its keyboard handling.
import type { PanelKey } from "../core";

/** The name of each panel: its bar button's title and its region's label. */
export const PANEL_NAMES: Record<PanelKey, string> = {
  status: "Pilot & ship status",
  more: "Wallet",
  fly: "Fly",
  events: "Events",
  station: "Station shop",
  alarms: "Alarms & cooldowns",
  menu: "More",
};

/** The bar button of `panel`, or the bar's first button when that one is
 *  not shown (the station button while flying). */
export function panelButton(panel: PanelKey): HTMLElement | null {
  return (
    document.querySelector<HTMLElement>(`.bar [data-panel="${panel}"]`) ??
    document.querySelector<HTMLElement>(".bar button")
  );
}
