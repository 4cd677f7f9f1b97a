// Page start and what runs while logged in: the 5-second refresh, the alarm
// scheduler and the live channel, started and stopped with the session flag.
import { alarmScheduler } from "./alarms";
import { readAutostart } from "./desktop";
import { type LiveCallbacks, type LiveChannel, openLiveChannel } from "./live";
import { listenForNotificationActions } from "./notificationActions";
import type { Id } from "./records";
import { REFRESH_INTERVAL_MS, applyLiveGold, followTrayTooltip, refreshState } from "./refresh";
import { currentSession, setSessionFlag } from "./session";
import { pageStore, setUnreadCount } from "./store";
import { loadDeviceToken, loadTokenStore } from "./token";
import { startUpdateFlow } from "./updates";

/** Before the root view first shows: the token decides the session flag. */
export async function initPage(): Promise<void> {
  await loadTokenStore();
  setSessionFlag(Boolean(loadDeviceToken()));
}

type OpenLive = (playerId: Id, callbacks: LiveCallbacks) => LiveChannel;

function openLiveIfReady(open: OpenLive): void {
  const { session, gameState } = pageStore.get();
  const playerId = gameState?.playerId;
  const memory = currentSession();
  if (!session || !memory.stateIsCurrent || memory.liveChannel) return;
  if (playerId === null || playerId === undefined || playerId === "") return;
  memory.liveChannel = open(playerId, {
    onConnectChange: (live) => pageStore.set({ live }),
    onGold: applyLiveGold,
    onUnreadEvents: (count) => setUnreadCount(count ?? 0),
    onStatusChanged: () => void refreshState(),
  });
}

/** Runs the session-bound timers and channel for as long as the page lives.
 *  Returns the function that stops everything (tests, page teardown). */
export function startSessionLoop(open: OpenLive = openLiveChannel): () => void {
  let refreshTimer: ReturnType<typeof setInterval> | null = null;
  let session = false;

  const follow = () => {
    const next = pageStore.get().session;
    if (next !== session) {
      session = next;
      if (session) {
        void refreshState();
        refreshTimer = setInterval(() => void refreshState(), REFRESH_INTERVAL_MS);
        alarmScheduler.start();
      } else {
        if (refreshTimer !== null) clearInterval(refreshTimer);
        refreshTimer = null;
        alarmScheduler.stop();
      }
    }
    openLiveIfReady(open);
  };

  const unsubscribe = pageStore.subscribe(follow);
  follow();
  return () => {
    unsubscribe();
    if (refreshTimer !== null) clearInterval(refreshTimer);
    alarmScheduler.stop();
  };
}

/** Everything the page starts once, logged in or not. */
export function startPage(): () => void {
  const stops = [startSessionLoop(), followTrayTooltip(), startUpdateFlow()];
  void listenForNotificationActions();
  void readAutostart().then((launchAtLogin) => pageStore.set({ launchAtLogin }));
  return () => stops.forEach((stop) => stop());
}
