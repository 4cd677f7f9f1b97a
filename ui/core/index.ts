// The page's core: everything that is not drawing. Views import from here.
export { BACKEND_URL, WEBSITE_URL } from "./config";
export type * from "./records";

export { ApiError, NOT_LOGGED_IN, SESSION_EXPIRED, apiDelete, apiGet, apiPost, apiPut, failureMessage, readResponse } from "./api";
export {
  buyItem,
  deleteAlarm,
  depart,
  getDestinations,
  getEvents,
  getShop,
  getShops,
  getState,
  listAlarms,
  login,
  markEventsRead,
  returnHome,
  saveAlarm,
  sellItem,
} from "./endpoints";
export { clearDeviceToken, loadDeviceToken, loadTokenStore, storeDeviceToken } from "./token";

export type { PageState } from "./store";
export { Store, initialPageState, pageStore, setOpenPanel, setUnreadCount, togglePanel, usePageState } from "./store";
export { beginSession, loginAction, logout, setSessionFlag } from "./session";
export { isSessionExpiry, refreshState, trayTooltipText } from "./refresh";
export {
  bringToFront,
  fitWindowHeight,
  hideToTray,
  notifyDesktop,
  openExternal,
  readAutostart,
  setAutostart,
  setPinned,
  toggleAutostart,
  updateTrayTooltip,
} from "./desktop";
export { observeWindowFit, setWantedWidth, useWindowFit } from "./windowFit";

export {
  countdownSeconds,
  formatDuration,
  formatNumber,
  formatRelativeTime,
  nextRelativeTimeChange,
  refillEta,
  statusDot,
  statusTone,
  toEpochMs,
} from "./format";
export { useCountdownSeconds, useNowTicker, useRedrawAt } from "./tickers";

export type { AlarmSchedulerState, AlarmSchedulerView, CreateAlarmResult } from "./alarms";
export { AlarmScheduler, alarmId, alarmScheduler, createAlarm, notifyAlarm, useAlarmScheduler } from "./alarms";
export { ChimePlayer } from "./chime";

export type { LiveCallbacks, LiveChannel } from "./live";
export { openLiveChannel } from "./live";

export type { ProgressCallback } from "./updates";
export { findUpdate, installUpdate, updatingText } from "./updates";

export { initPage, startPage } from "./page";
