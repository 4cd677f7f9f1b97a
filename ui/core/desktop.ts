// Thin wrappers around the host's window, tray, notification, link and
// launch-at-login operations. They only decorate, so they fail silently.
import { currentWindowLabel, invoke } from "./host";
import { pageStore } from "./store";

type Permission = "granted" | "denied" | "default";

/** Which answers a notification offers (notificationActions.ts), and what
 *  comes back with them. */
export interface NotificationAnswers {
  actionTypeId: string;
  extra?: unknown;
}

interface NotificationOptions extends Partial<NotificationAnswers> {
  body: string;
}

interface NotificationApi {
  readonly permission: Permission;
  requestPermission(): Promise<string>;
  new (title: string, options?: NotificationOptions): unknown;
}

// The host installs a Notification object whose calls go to its notification
// operations. Without it (a plain browser during development, tests) the
// same operations are called directly.
const bridgeNotification = {
  permission: "default" as Permission,
  async requestPermission(): Promise<string> {
    return String(await invoke("request_notification_permission"));
  },
  show(title: string, options: NotificationOptions): void {
    invoke("show_notification", { options: { title, ...options } }).catch(() => {});
  },
};

function hostNotification(): NotificationApi | null {
  const api = (globalThis as { Notification?: NotificationApi }).Notification;
  return typeof api === "function" ? api : null;
}

/** A desktop notification, asking for permission first while it is not granted. */
export async function notifyDesktop(title: string, body: string, answers?: NotificationAnswers): Promise<void> {
  try {
    const api = hostNotification();
    const permission = api ? api.permission : bridgeNotification.permission;
    let granted = permission === "granted";
    if (!granted && permission === "default") {
      granted = (await invoke("is_notification_permission_granted")) === true;
    }
    if (!granted) {
      const answer = api ? await api.requestPermission() : await bridgeNotification.requestPermission();
      granted = answer === "granted";
    }
    if (!granted) return;
    const options: NotificationOptions = answers ? { body, ...answers } : { body };
    if (api) new api(title, options);
    else bridgeNotification.show(title, options);
  } catch {
    // Notifications are decoration.
  }
}

export function updateTrayTooltip(text: string): void {
  invoke("set_tray_status", { tooltip: text }).catch(() => {});
}

/** While an alarm rings the desktop is asked for the player's attention
 *  (the tray icon's and the window's own ways); stopped, it is not. */
export function announceAlarmRinging(ringing: boolean): void {
  invoke("set_alarm_ringing", { value: ringing }).catch(() => {});
}

const WINDOW_WIDTH = 400;
const MIN_HEIGHT = 40;

/** Sizes the window to the page's content, and re-asserts the pin. The width
 *  is the bar's 400 pixels, or more where the bar asks for more (windowFit). */
export async function fitWindowHeight(height: number, width = WINDOW_WIDTH): Promise<void> {
  const label = currentWindowLabel();
  try {
    const logical = { width: Math.max(WINDOW_WIDTH, Math.ceil(width)), height: Math.max(MIN_HEIGHT, Math.ceil(height)) };
    await invoke("set_window_size", { label, value: { Logical: logical } });
    if (pageStore.get().pinned) await invoke("set_always_on_top", { label, value: true });
  } catch {
    // Window changes are decoration.
  }
}

export async function setPinned(pinned: boolean): Promise<void> {
  pageStore.set({ pinned });
  await invoke("set_always_on_top", { label: currentWindowLabel(), value: pinned }).catch(() => {});
}

/** Shows, restores and focuses the window; stops at the first failure. */
export async function bringToFront(): Promise<void> {
  const label = currentWindowLabel();
  try {
    await invoke("unminimize_window", { label });
    await invoke("show_window", { label });
    await invoke("focus_window", { label });
    if (pageStore.get().pinned) await invoke("set_always_on_top", { label, value: true });
  } catch {
    // Window changes are decoration.
  }
}

export async function hideToTray(): Promise<void> {
  await invoke("hide_window", { label: currentWindowLabel() }).catch(() => {});
}

/** Opens a link in the desktop's browser, or in a new web view window when
 *  the host refuses it. */
export async function openExternal(url: string): Promise<void> {
  try {
    await invoke("open_url", { url });
  } catch {
    window.open(url, "_blank");
  }
}

export async function readAutostart(): Promise<boolean> {
  try {
    return (await invoke("autostart_is_enabled")) === true;
  } catch {
    return false;
  }
}

// Switches run one after another, so the host sees them in the order they
// were asked for; only the last one's answer is shown.
let autostartQueue: Promise<unknown> = Promise.resolve();
let autostartAsked = 0;

/**
 * Switches launch at login. The page shows the state asked for at once; when
 * this is still the latest switch once the host has answered, the page shows
 * what the host then reports, or, when switching failed, the host's state as
 * read again (off when that fails too).
 */
export function setAutostart(enable: boolean): Promise<boolean> {
  const turn = ++autostartAsked;
  pageStore.set({ launchAtLogin: enable });
  const done = autostartQueue.then(async () => {
    let enabled: boolean;
    try {
      await invoke(enable ? "autostart_enable" : "autostart_disable");
      enabled = (await invoke("autostart_is_enabled")) === true;
    } catch {
      enabled = await readAutostart();
    }
    if (turn === autostartAsked) pageStore.set({ launchAtLogin: enabled });
    return enabled;
  });
  autostartQueue = done;
  return done;
}

/** The menu's toggle: the opposite of what the box shows. */
export function toggleAutostart(): Promise<boolean> {
  return setAutostart(!pageStore.get().launchAtLogin);
}
