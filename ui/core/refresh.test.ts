import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { bringToFront, fitWindowHeight, notifyDesktop, setPinned } from "./desktop";
import type { LiveCallbacks } from "./live";
import { startSessionLoop } from "./page";
import type { GameState } from "./records";
import { applyLiveGold, followTrayTooltip, refreshState, trayTooltipText } from "./refresh";
import { beginSession, loginAction, logout, resetSessionMemory } from "./session";
import { initialPageState, pageStore } from "./store";
import { type FakeHost, heldRoute, installFakeHost, removeFakeHost } from "./testing/fakeHost";
import { loadDeviceToken, storeDeviceToken } from "./token";

function state(overrides: Partial<GameState> = {}): GameState {
  return {
    playerId: 7,
    name: "Vega",
    status: "Idle",
    gold: 1000,
    location: { type: "home", name: "Haven", shopId: null },
    flight: null,
    ship: { name: "Kestrel", cargoUsed: 0, cargoMax: 10 },
    stats: {},
    cooldowns: null,
    ...overrides,
  };
}

const flying = (direction = "outbound") =>
  state({ status: "Traveling", flight: { arriveAt: "2026-03-01T12:05:00Z", direction, destinationName: "Nova" } });

let host: FakeHost;

beforeEach(async () => {
  vi.useFakeTimers({ now: Date.parse("2026-03-01T12:00:00Z") });
  host = installFakeHost({ ops: { is_notification_permission_granted: true } });
  pageStore.set(initialPageState());
  resetSessionMemory();
  await storeDeviceToken("tok");
  pageStore.set({ session: true });
});

afterEach(() => {
  removeFakeHost();
  vi.useRealTimers();
});

const notices = () => host.calls.filter((c) => c.cmd === "show_notification").map((c) => c.args.options);

async function refreshWith(next: GameState) {
  host.routes["GET /desktop/state"] = { json: next };
  await refreshState();
}

describe("arrival", () => {
  it("announces a landing at a destination once and opens the station panel", async () => {
    pageStore.set({ openPanel: "events" });
    await refreshWith(flying());
    const docked = state({ location: { type: "destination", name: "Nova Station", shopId: 3 } });
    await refreshWith(docked);
    await refreshWith(docked);
    expect(notices()).toEqual([{ title: "Docked", body: "Arrived at Nova Station.", actionTypeId: "docked" }]);
    expect(pageStore.get().openPanel).toBe("station");
  });

  it("names the home station on return and opens no panel", async () => {
    await refreshWith(flying("return"));
    await refreshWith(state());
    expect(notices()).toEqual([{ title: "Docked", body: "Arrived at Haven.", actionTypeId: "docked" }]);
    expect(pageStore.get().openPanel).toBeNull();
  });

  it("says 'station' for a nameless place and stays quiet when the page starts docked", async () => {
    await refreshWith(state({ location: { type: "destination", name: null } }));
    expect(notices()).toEqual([]);
    await refreshWith(flying());
    await refreshWith(state({ location: { type: "destination", name: null } }));
    expect(notices()).toEqual([{ title: "Docked", body: "Arrived at station.", actionTypeId: "docked" }]);
  });

  it("raises nothing when notification permission is refused", async () => {
    host.ops.is_notification_permission_granted = false;
    host.ops.request_notification_permission = "denied";
    await refreshWith(flying());
    await refreshWith(state());
    expect(host.names()).toContain("request_notification_permission");
    expect(notices()).toEqual([]);
  });
});

describe("unchanged refresh", () => {
  it("keeps the held state and tells no subscriber; a change goes through", async () => {
    await refreshWith(state());
    const held = pageStore.get().gameState;
    const listener = vi.fn();
    const unsubscribe = pageStore.subscribe(listener);
    await refreshWith(state());
    expect(pageStore.get().gameState).toBe(held);
    expect(listener).not.toHaveBeenCalled();
    await refreshWith(state({ gold: 1001 }));
    unsubscribe();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(pageStore.get().gameState?.gold).toBe(1001);
  });
});

describe("refresh failures", () => {
  it("keep the held state and show the message until a refresh succeeds", async () => {
    await refreshWith(state({ gold: 5 }));
    host.routes["GET /desktop/state"] = { status: 503, json: { message: "Maintenance" } };
    await refreshState();
    expect(pageStore.get()).toMatchObject({ gameState: { gold: 5 }, errorBanner: "Maintenance", session: true });

    host.ops.http_fetch_start = () => {
      throw new Error("connection refused");
    };
    await refreshState();
    expect(pageStore.get().errorBanner).toBe("Failed to load");

    delete host.ops.http_fetch_start;
    await refreshWith(state({ gold: 6 }));
    expect(pageStore.get()).toMatchObject({ gameState: { gold: 6 }, errorBanner: null });
  });

  it.each([
    [401, { message: "whatever" }, "Session expired — please log in again"],
    [400, { message: "Please LOG IN AGAIN" }, "Please LOG IN AGAIN"],
  ])("status %i ends the session with its message", async (status, json, message) => {
    await refreshWith(state());
    host.routes["GET /desktop/state"] = { status, json };
    await refreshState();
    expect(pageStore.get()).toMatchObject({ session: false, errorBanner: message, gameState: { name: "Vega" } });
  });
});

describe("live gold", () => {
  it("replaces the balance and announces only increases over the last known gold", async () => {
    await refreshWith(state({ gold: 1000 }));
    applyLiveGold(1250.5);
    applyLiveGold(900);
    await vi.advanceTimersByTimeAsync(0);
    expect(pageStore.get().gameState?.gold).toBe(900);
    expect(notices()).toEqual([{ title: "Gold received", body: "+250.5 — balance 1,250.5" }]);
    applyLiveGold(null);
    applyLiveGold(2000);
    await vi.advanceTimersByTimeAsync(0);
    expect(notices()).toHaveLength(1);
  });
});

describe("tray tooltip", () => {
  it.each([
    [0, "Vega · 1,000g · Idle"],
    [1, "Vega · 1,000g · Idle · 1 event"],
    [120, "Vega · 1,000g · Idle · 120 events"],
  ])("with %i unread reads %j", (unread, text) => {
    expect(trayTooltipText(state(), unread)).toBe(text);
  });

  it("is sent when the state or the unread count changes, never without a state", async () => {
    const stop = followTrayTooltip();
    pageStore.set({ unreadCount: 2 });
    pageStore.set({ gameState: state() });
    pageStore.set({ unreadCount: 1 });
    pageStore.set({ openPanel: "fly" });
    pageStore.set({ gameState: null });
    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.calls.filter((c) => c.cmd === "set_tray_status").map((c) => c.args)).toEqual([
      { tooltip: "Vega · 1,000g · Idle · 2 events" },
      { tooltip: "Vega · 1,000g · Idle · 1 event" },
    ]);
  });
});

describe("window", () => {
  const windowCalls = () => host.calls.filter((c) => c.cmd.includes("window") || c.cmd === "set_always_on_top");

  it.each([
    [12.3, 40],
    [212.2, 213],
  ])("content %s px tall sizes the window to 400 x %i and keeps it on top", async (content, height) => {
    await fitWindowHeight(content);
    expect(windowCalls()).toEqual([
      { cmd: "set_window_size", args: { label: "main", value: { Logical: { width: 400, height } } } },
      { cmd: "set_always_on_top", args: { label: "main", value: true } },
    ]);
  });

  it("re-asserts the pin only while pinned and not after a failed resize", async () => {
    await setPinned(false);
    await fitWindowHeight(100);
    host.ops.set_window_size = () => {
      throw new Error("window missing");
    };
    await setPinned(true);
    await fitWindowHeight(100);
    expect(windowCalls().map((c) => `${c.cmd} ${c.args.value?.Logical ? "" : c.args.value}`.trim())).toEqual([
      "set_always_on_top false",
      "set_window_size",
      "set_always_on_top true",
      "set_window_size",
    ]);
  });

  it("brings the window forward in order and stops at the first failure", async () => {
    await bringToFront();
    host.ops.show_window = () => {
      throw new Error("no window");
    };
    await bringToFront();
    expect(windowCalls().map((c) => c.cmd)).toEqual([
      "unminimize_window",
      "show_window",
      "focus_window",
      "set_always_on_top",
      "unminimize_window",
      "show_window",
    ]);
  });
});

describe("notifications", () => {
  it("asks for permission at each notice while not granted, and shows once granted", async () => {
    host.ops.is_notification_permission_granted = null;
    host.ops.request_notification_permission = "default";
    await notifyDesktop("A", "first");
    host.ops.request_notification_permission = "granted";
    await notifyDesktop("B", "second");
    expect(host.names().filter((n) => n.includes("notification"))).toEqual([
      "is_notification_permission_granted",
      "request_notification_permission",
      "is_notification_permission_granted",
      "request_notification_permission",
      "show_notification",
    ]);
    expect(notices()).toEqual([{ title: "B", body: "second" }]);
  });
});

describe("session", () => {
  it("logs in with trimmed fields and reports failures", async () => {
    host.routes["POST /desktop/login"] = { json: { token: "new" } };
    await expect(loginAction("  pilot@example.com ", " abc12 ")).resolves.toBeNull();
    expect(host.requests[0].body).toBe('{"email":"pilot@example.com","code":"abc12"}');
    host.routes["POST /desktop/login"] = { status: 422, json: { message: ["code is invalid"] } };
    await expect(loginAction("a", "b")).resolves.toBe("code is invalid");
    host.ops.http_fetch_send = () => {
      throw new Error("refused");
    };
    await expect(loginAction("a", "b")).resolves.toBe("Login failed");
  });

  it("drops a refresh that completes after logout", async () => {
    const held = heldRoute();
    host.routes["GET /desktop/state"] = held.route;
    const refresh = refreshState();
    await vi.advanceTimersByTimeAsync(0);
    logout();
    held.answer({ json: state() });
    await refresh;
    expect(pageStore.get()).toMatchObject({ session: false, gameState: null, errorBanner: null });
    expect(loadDeviceToken()).toBeNull();
    expect(host.names()).toContain("delete_device_token");
  });
});

describe("session loop", () => {
  interface FakeChannel {
    playerId: unknown;
    callbacks: LiveCallbacks;
    disconnected: boolean;
  }
  let channels: FakeChannel[];
  let stop: () => void;

  beforeEach(() => {
    channels = [];
    pageStore.set({ session: false });
    host.routes["GET /desktop/alarms"] = { json: [] };
    host.routes["GET /desktop/state"] = { json: state() };
    stop = startSessionLoop((playerId, callbacks) => {
      const channel = { playerId, callbacks, disconnected: false };
      channels.push(channel);
      return { disconnect: () => void (channel.disconnected = true) };
    });
  });

  afterEach(() => stop());

  const stateRequests = () => host.requests.filter((r) => r.path === "/desktop/state").length;

  it("refreshes at once and every 5 s, opening one live channel once the player is known", async () => {
    beginSession();
    await vi.advanceTimersByTimeAsync(0);
    expect(stateRequests()).toBe(1);
    expect(channels.map((c) => c.playerId)).toEqual([7]);
    await vi.advanceTimersByTimeAsync(10000);
    expect(stateRequests()).toBe(3);
    expect(channels).toHaveLength(1);

    const { callbacks } = channels[0];
    callbacks.onConnectChange(true);
    callbacks.onUnreadEvents(4);
    callbacks.onStatusChanged({});
    await vi.advanceTimersByTimeAsync(0);
    expect(pageStore.get()).toMatchObject({ live: true, unreadCount: 4 });
    expect(stateRequests()).toBe(4);
    callbacks.onUnreadEvents(null);
    expect(pageStore.get().unreadCount).toBe(0);

    logout();
    expect(channels[0].disconnected).toBe(true);
    expect(pageStore.get().live).toBe(false);
    await vi.advanceTimersByTimeAsync(20000);
    expect(stateRequests()).toBe(4);
  });

  it("closes the channel on expiry and joins the next player's room after a new login", async () => {
    beginSession();
    await vi.advanceTimersByTimeAsync(0);
    host.routes["GET /desktop/state"] = { status: 401, json: {} };
    await vi.advanceTimersByTimeAsync(5000);
    expect(pageStore.get()).toMatchObject({ session: false, errorBanner: "Session expired — please log in again" });
    expect(channels[0].disconnected).toBe(true);
    await vi.advanceTimersByTimeAsync(20000);
    expect(stateRequests()).toBe(2);

    // The old player's state is still held, but the new channel waits for
    // the new player's.
    await storeDeviceToken("tok-2");
    const next = heldRoute();
    host.routes["GET /desktop/state"] = next.route;
    beginSession();
    await vi.advanceTimersByTimeAsync(0);
    expect(channels).toHaveLength(1);
    next.answer({ json: state({ playerId: 8 }) });
    await vi.advanceTimersByTimeAsync(0);
    expect(channels.map((c) => c.playerId)).toEqual([7, 8]);
  });
});
