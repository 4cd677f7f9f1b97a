// The state refresh: fetches the game state, notices arrivals, takes gold from
// the live channel and mirrors the state in the tray tooltip.
import { failureMessage } from "./api";
import { bringToFront, notifyDesktop, updateTrayTooltip } from "./desktop";
import { handleNotificationActions } from "./notificationActions";
import { getState } from "./endpoints";
import { formatNumber } from "./format";
import type { GameState } from "./records";
import { currentSession, endSession } from "./session";
import { pageStore } from "./store";

export const REFRESH_INTERVAL_MS = 5000;

/** A refresh failure with one of these texts means the session is over. */
export function isSessionExpiry(message: string): boolean {
  const text = message.toLowerCase();
  return text.includes("log in again") || text.includes("not logged in");
}

// "Open shop" on the Docked notification shows the bar with the station panel.
handleNotificationActions("docked", [{ id: "open-shop", title: "Open shop" }], (actionId) => {
  if (actionId !== "open-shop") return;
  pageStore.set({ openPanel: "station" });
  void bringToFront();
});

function noticeArrival(state: GameState): void {
  const memory = currentSession();
  const inFlight = Boolean(state.flight);
  if (memory.wasInFlight && !inFlight) {
    void notifyDesktop("Docked", "Arrived at " + (state.location?.name ?? "station") + ".", { actionTypeId: "docked" });
    if (state.location?.type === "destination") pageStore.set({ openPanel: "station" });
  }
  memory.wasInFlight = inFlight;
}

/** Fetches the game state once; never fails (failures go to the banner).
 *  An answer that arrives after the session changed is dropped. */
export async function refreshState(): Promise<void> {
  const session = currentSession();
  let state: GameState;
  try {
    state = await getState();
  } catch (error) {
    if (session !== currentSession()) return;
    const message = failureMessage(error, "Failed to load");
    pageStore.set({ errorBanner: message });
    if (isSessionExpiry(message)) endSession("expiry");
    return;
  }
  if (session !== currentSession()) return;
  session.stateIsCurrent = true;
  // An answer equal to the held state keeps the held object, so the store
  // tells no one and nothing redraws on an idle refresh.
  const held = pageStore.get().gameState;
  if (held && JSON.stringify(held) === JSON.stringify(state)) state = held;
  pageStore.set({ gameState: state, errorBanner: null });
  noticeArrival(state);
  session.lastKnownGold = typeof state.gold === "number" ? state.gold : null;
}

/** A new balance from the live channel. */
export function applyLiveGold(gold: number | null): void {
  const { gameState } = pageStore.get();
  if (gameState) pageStore.set({ gameState: { ...gameState, gold } });
  const memory = currentSession();
  const last = memory.lastKnownGold;
  if (last !== null && gold !== null && gold > last) {
    void notifyDesktop("Gold received", "+" + formatNumber(gold - last) + " — balance " + formatNumber(gold));
  }
  memory.lastKnownGold = gold;
}

export function trayTooltipText(state: GameState, unread: number): string {
  let text = `${state.name} · ${formatNumber(state.gold)}g · ${state.status}`;
  if (unread > 0) text += ` · ${unread} ${unread === 1 ? "event" : "events"}`;
  return text;
}

/** Sends the tooltip whenever the game state or the unread count changes
 *  while a state is held. Returns the function that stops it. */
export function followTrayTooltip(): () => void {
  let { gameState, unreadCount } = pageStore.get();
  return pageStore.subscribe(() => {
    const next = pageStore.get();
    if (next.gameState === gameState && next.unreadCount === unreadCount) return;
    gameState = next.gameState;
    unreadCount = next.unreadCount;
    if (gameState) updateTrayTooltip(trayTooltipText(gameState, unreadCount));
  });
}
