import { act, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { alarmScheduler, pageStore, type GameState } from "../core";
import { App } from "./App";
import { gameState, renderView } from "./testing";

// Half a second of slack so that the shown whole seconds hold while the test runs.
const inSeconds = (s: number) => new Date(Date.now() + s * 1000 + 500).toISOString();

function bar() {
  return document.querySelector(".bar") as HTMLElement;
}

function statusButton() {
  return screen.getByRole("button", { name: "Pilot & ship status" });
}

afterEach(() => {
  alarmScheduler.state.set({ ringing: null, queued: 0, muted: false, error: null });
  vi.restoreAllMocks();
});

const gasAlarm = { id: 1, key: "gas", label: "Gas Cooldown", fireAt: 0, endsAtMs: 0, leadMinutes: 0, mode: "native", createdAt: 0 };

describe("status dot and label", () => {
  // The head is shown whole; the tail gives way with an ellipsis.
  it.each<[string, Partial<GameState> | (() => Partial<GameState>), string, string, string, string]>([
    ["docked, plain status", { status: "Idle", location: { type: "destination", name: "Ceres" } }, "s-ok", "Idle · ", "Ceres", "Idle, Ceres"],
    ["in repair", { status: "In Repair" }, "s-amber", "In Repair · ", "Haven", "In Repair, Haven"],
    ["cryo detention", { status: "Cryo Detention" }, "s-cyan", "Cryo Detention · ", "Haven", "Cryo Detention, Haven"],
    ["traveling without a flight record", { status: "Traveling" }, "s-blue", "Traveling · ", "Haven", "Traveling, Haven"],
    ["no location name", { location: { type: "home", name: null } }, "s-ok", "Idle · ", "", "Idle"],
    ["outbound flight", () => ({ flight: { arriveAt: inSeconds(61), direction: "out", destinationName: "Ceres" } }), "s-blue", "1m 01s → ", "Ceres", "1m 01s to Ceres"],
    ["outbound flight without a name", () => ({ flight: { arriveAt: inSeconds(5), direction: "out", destinationName: null } }), "s-blue", "5s → ", "Station", "5s to Station"],
    ["return flight", () => ({ flight: { arriveAt: inSeconds(5), direction: "return", destinationName: "Ceres" } }), "s-blue", "5s → ", "Home", "5s to Home"],
    ["flight without arriveAt", { flight: { arriveAt: "", direction: "out", destinationName: "Ceres" } as never }, "s-blue", "0s → ", "Ceres", "0s to Ceres"],
  ])("%s", async (_name, overrides, dot, head, tail, spoken) => {
    const over = typeof overrides === "function" ? overrides() : overrides;
    await renderView(<App />, { page: { session: true, gameState: gameState(over) } });
    const button = statusButton();
    expect(button.querySelector(".dot")!.className).toBe(`dot ${dot}`);
    expect(button.querySelector(".label")!.textContent).toBe(head + tail);
    expect(button.querySelector(".label-head")!.textContent).toBe(head);
    // The whole label is one hover away, and the screen reader's description.
    expect(button.title).toBe(`Pilot & ship status\n${(head + tail).trimEnd()}`);
    expect(document.getElementById(button.getAttribute("aria-describedby")!)!.textContent).toBe(spoken);
  });
});

describe("badges", () => {
  it.each([
    [0, null],
    [99, "99"],
    [100, "99+"],
  ])("unread %i shows %s", async (count, text) => {
    await renderView(<App />, { page: { session: true, gameState: gameState(), unreadCount: count } });
    const badge = screen.getByTitle("Events").querySelector(".badge");
    expect(badge?.textContent ?? null).toBe(text);
  });

  it("shows a muted dot on the alarms button and an update dot with its title on the menu button", async () => {
    alarmScheduler.state.set({ muted: true });
    await renderView(<App />, {
      page: { session: true, gameState: gameState(), updateOffer: { rid: 1, version: "0.3.0", notes: null } },
    });
    expect(screen.getByTitle("Alarms & cooldowns").querySelector(".badge")!.className).toBe("badge dot-badge muted-badge");
    const menu = screen.getByTitle("Update 0.3.0 available");
    expect(menu.querySelector(".badge")!.className).toBe("badge dot-badge");
    act(() => pageStore.set({ updateOffer: null }));
    expect(screen.getByTitle("More").querySelector(".badge")).toBeNull();
  });
});

describe("bar elements", () => {
  it("shows gold, the live dot and the station button only while docked and not flying", async () => {
    await renderView(<App />, { page: { session: true, gameState: gameState({ gold: 1234567 }), live: true } });
    expect(screen.getByTitle("Wallet").textContent).toBe("1,234,567g ▾");
    expect(screen.getByTitle("Live").className).toBe("dot s-ok");
    expect(screen.queryByTitle("Station shop")).toBeNull();

    act(() => pageStore.set({ live: false, gameState: gameState({ location: { type: "destination", name: "Ceres" } }) }));
    expect(screen.getByTitle("Polling").className).toBe("dot s-off");
    expect(screen.getByTitle("Station shop")).toBeTruthy();

    const flying = gameState({
      location: { type: "destination", name: "Ceres" },
      flight: { arriveAt: inSeconds(30), direction: "return" },
    });
    act(() => pageStore.set({ gameState: flying }));
    expect(screen.queryByTitle("Station shop")).toBeNull();
  });

  it("marks only the grip as a drag region, never a button", async () => {
    await renderView(<App />, { page: { session: true, gameState: gameState() } });
    const marked = bar().querySelectorAll("[data-nb-drag-region]");
    expect([...marked].map((el) => el.className)).toEqual(["grip"]);
  });

  it("flips the pin and tells the host, and hides to the tray", async () => {
    const { user, host } = await renderView(<App />, { page: { session: true, gameState: gameState() } });
    await user.click(screen.getByTitle("Unpin (let other windows cover)"));
    const pin = screen.getByTitle("Pin always-on-top");
    expect(pin.textContent).toBe("📍");
    expect(host.calls.filter((c) => c.cmd === "set_always_on_top").at(-1)!.args.value).toBe(false);
    await user.click(pin);
    expect(screen.getByTitle("Unpin (let other windows cover)").textContent).toBe("📌");
    await user.click(screen.getByRole("button", { name: "Hide to tray" }));
    expect(host.names()).toContain("hide_window");
  });
});

describe("panels", () => {
  it("toggles one panel at a time and switches straight to another", async () => {
    const { user } = await renderView(<App />, { page: { session: true, gameState: gameState() }, routes: { "GET /desktop/destinations": { json: { destinations: [], eligibility: null } } } });
    // A button is drawn anew as it opens or closes its panel (see freshName).
    const fly = () => screen.getByTitle("Fly");
    await user.click(fly());
    expect(fly().className).toBe("bar-btn on");
    expect(await screen.findByText("No destinations available.")).toBeTruthy();

    await user.click(screen.getByTitle("Wallet"));
    expect(fly().className).toBe("bar-btn");
    expect(screen.getByTitle("Wallet").className).toBe("bar-gold on");
    expect(document.querySelectorAll(".expand > .panel")).toHaveLength(1);
    expect(screen.getByText("Platinum")).toBeTruthy();

    await user.click(screen.getByTitle("Wallet"));
    expect(document.querySelector(".expand")).toBeNull();
  });

  it("starts a panel afresh each time it opens", async () => {
    const { user, host } = await renderView(<App />, {
      page: { session: true, gameState: gameState() },
      routes: { "GET /desktop/destinations": { json: { destinations: [], eligibility: null } } },
    });
    await user.click(screen.getByTitle("Fly"));
    await screen.findByText("No destinations available.");
    await user.click(screen.getByTitle("Speed tier 3"));
    await user.click(screen.getByTitle("Fly"));
    await user.click(screen.getByTitle("Fly"));
    await screen.findByText("No destinations available.");
    expect(host.requests.filter((r) => r.path === "/desktop/destinations")).toHaveLength(2);
    expect(screen.getByTitle("Speed tier 1").className).toBe("chip on");
  });

  it("shows the error banner above an open panel only", async () => {
    const { user } = await renderView(<App />, { page: { session: true, gameState: gameState(), errorBanner: "Request failed (500)" } });
    expect(screen.queryByText("Request failed (500)")).toBeNull();
    await user.click(screen.getByTitle("Wallet"));
    const expand = screen.getByRole("region", { name: "Wallet" });
    expect(expand.firstElementChild!.className).toBe("banner err");
    // Announced as the panels' own errors are.
    expect(within(expand).getByRole("alert").textContent).toBe("Request failed (500)");
  });
});

describe("screens", () => {
  it.each<[string, Parameters<typeof pageStore.set>[0], string]>([
    ["connecting", { session: true }, "Connecting…"],
    ["connecting with an error", { session: true, errorBanner: "Session expired — please log in again" }, "Session expired — please log in again"],
    ["updating with progress", { updating: true, updateProgress: 0, updateOffer: { rid: 1, version: "0.3.0", notes: null } }, "Updating to v0.3.0… 0%"],
    ["updating without a size", { updating: true, session: true, gameState: gameState(), updateProgress: null }, "Updating…"],
  ])("%s", async (_name, page, text) => {
    await renderView(<App />, { page });
    const line = document.querySelector(".connecting.muted")!;
    expect(line.textContent).toBe(text);
    expect(document.querySelector(".bar .bar-stat")!.textContent).toBe("Nebulark Companion");
  });

  it("shows the login view without a session", async () => {
    await renderView(<App />, { token: false });
    expect(screen.getByRole("heading", { name: "NEBULARK" })).toBeTruthy();
  });

  it.each<[string, Parameters<typeof pageStore.set>[0]]>([
    ["updating", { updating: true }],
    ["connecting", { session: true }],
    ["main", { session: true, gameState: gameState() }],
    ["login", {}],
  ])("puts a ringing alarm above the %s screen", async (_name, page) => {
    alarmScheduler.state.set({ ringing: gasAlarm, queued: 0 });
    await renderView(<App />, { page });
    const shell = document.querySelector("main.shell")!;
    expect(shell.firstElementChild!.className).toBe("alarm-ringer");
    expect(within(screen.getByRole("group", { name: "Alarm: Gas Cooldown" })).getByText("Gas Cooldown")).toBeTruthy();
  });
});

describe("keyboard and screen reader", () => {
  const withGas = { session: true, gameState: gameState({ cooldowns: { gas: Date.now() + 900_000 } }) };
  const liveRegion = () => document.querySelector("main.shell > [aria-live=assertive]")!;

  it("tabs from the bar into the open panel, and Escape closes a menu, then the panel, back to its button", async () => {
    const { user } = await renderView(<App />, { page: withGas, routes: { "GET /desktop/alarms": { json: [] } } });
    const alarmsButton = () => screen.getByRole("button", { name: "Alarms & cooldowns" });
    alarmsButton().focus();
    await user.keyboard("{Enter}");
    // Drawn anew, pressed, and still focused.
    expect(alarmsButton().getAttribute("aria-pressed")).toBe("true");
    expect(document.activeElement).toBe(alarmsButton());
    const region = screen.getByRole("region", { name: "Alarms & cooldowns" });

    const order: string[] = [];
    for (let i = 0; i < 5; i++) {
      await user.tab();
      order.push(document.activeElement!.getAttribute("aria-label") ?? document.activeElement!.textContent!);
    }
    // The timer's row is a stop of its own, read with its time left.
    expect(order[3]).toMatch(/^Gas Cooldown, ready in 1[45]m \d\ds$/);
    order.splice(3, 1);
    expect(order).toEqual(["More", "Unpin (let other windows cover)", "Hide to tray", "Set an alarm for this timer"]);

    await user.keyboard("{Enter}");
    expect(screen.getByRole("menu")).toBeTruthy();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(region.isConnected).toBe(true);

    await user.keyboard("{Escape}");
    expect(document.querySelector(".expand")).toBeNull();
    expect(document.activeElement).toBe(alarmsButton());
    expect(alarmsButton().getAttribute("aria-pressed")).toBe("false");
  });

  it("puts focus on the panel when what held it goes away", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const { user } = await renderView(<App />, {
      page: { session: true, gameState: gameState() },
      routes: {
        "GET /desktop/destinations": { json: { destinations: [{ id: 11, name: "Ceres", tier_seconds: { tier_1: 60 }, standard_gold_cost: 10 }], eligibility: null } },
        "POST /desktop/depart": { json: {} },
        "GET /desktop/state": { json: gameState({ flight: { arriveAt: Date.now() + 60_000, direction: "out", destinationName: "Ceres" } }) },
      },
    });
    await user.click(screen.getByTitle("Fly"));
    await user.click(await screen.findByRole("button", { name: "Fly to Ceres" }));
    await screen.findByText("In transit to Ceres");
    expect(document.activeElement).toBe(screen.getByRole("region", { name: "Fly" }));
  });

  it("announces a ringing alarm through a live region that was there before, moves focus to it and gives it back", async () => {
    const { user } = await renderView(<App />, { page: withGas });
    expect(liveRegion().textContent).toBe("");
    const fly = screen.getByTitle("Fly");
    fly.focus();

    act(() => alarmScheduler.state.set({ ringing: gasAlarm, queued: 1, error: "Snooze failed: Request failed (500)" }));
    expect(liveRegion().textContent).toBe("Alarm: Gas Cooldown, 1 more waiting. Snooze failed: Request failed (500)");
    const ringer = screen.getByRole("group", { name: "Alarm: Gas Cooldown" });
    expect(ringer.querySelector(".alarm-ring-error")!.textContent).toBe("Snooze failed: Request failed (500)");
    expect(document.activeElement).toBe(within(ringer).getByRole("button", { name: "Snooze 5m" }));

    await user.keyboard("{Tab}");
    expect(document.activeElement!.textContent).toBe("Dismiss");
    await user.keyboard("{Enter}");
    expect(screen.queryByRole("group", { name: /^Alarm/ })).toBeNull();
    expect(liveRegion().textContent).toBe("");
    expect(document.activeElement).toBe(fly);
  });

  it("leaves focus alone while the page does not have it, and takes it when the window comes forward", async () => {
    await renderView(<App />, { page: withGas });
    const hasFocus = vi.spyOn(document, "hasFocus").mockReturnValue(false);
    act(() => alarmScheduler.state.set({ ringing: gasAlarm }));
    expect(document.activeElement).toBe(document.body);
    hasFocus.mockReturnValue(true);
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(document.activeElement!.textContent).toBe("Snooze 5m");
  });
});

describe("names and news kept current for a screen reader", () => {
  const signedIn = () => ({ page: { session: true, gameState: gameState({ gold: 1200 }) } });
  const gold = () => screen.getByTitle("Wallet");

  it("draws a control anew when its name changes, but not a value under the focus until the focus leaves", async () => {
    const { user } = await renderView(<App />, signedIn());
    const before = gold();
    act(() => pageStore.set({ gameState: gameState({ gold: 1300 }) }));
    expect(before.isConnected).toBe(false);
    expect(screen.getByRole("button", { name: "1,300g" })).toBe(gold());

    const focused = gold();
    focused.focus();
    act(() => pageStore.set({ gameState: gameState({ gold: 1400 }) }));
    expect(gold()).toBe(focused);
    expect(focused.textContent).toBe("1,400g ▾");
    await user.tab();
    expect(focused.isConnected).toBe(false);
    expect(screen.getByRole("button", { name: "1,400g" })).toBe(gold());
  });

  it("keeps the focus on a pressed control drawn anew, named and pressed as it now is", async () => {
    const { user } = await renderView(<App />, signedIn());
    const pin = screen.getByRole("button", { name: "Unpin (let other windows cover)" });
    pin.focus();
    await user.keyboard("{Enter}");
    expect(pin.isConnected).toBe(false);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Pin always-on-top" }));

    gold().focus();
    await user.keyboard("{Enter}");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "1,200g", pressed: true }));
  });

  it("moves the focus to an error as it appears, named by its text and kept in the tab order", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const { user } = await renderView(<App />, signedIn());
    await user.click(gold());
    act(() => pageStore.set({ errorBanner: "Request failed (500)" }));
    const banner = screen.getByRole("alert", { name: "Request failed (500)" });
    expect(document.activeElement).toBe(banner);
    expect(banner.tabIndex).toBe(0);
  });

  it("tells of gold received and of the panel that opened through a live region there from the start", async () => {
    const { user } = await renderView(<App />, signedIn());
    const polite = document.querySelector("main.shell > [aria-live=polite]")!;
    expect(polite.textContent).toBe("");
    act(() => pageStore.set({ gameState: gameState({ gold: 1450 }) }));
    expect(polite.textContent).toBe("Gold received: 250g. Balance 1,450g");
    act(() => pageStore.set({ gameState: gameState({ gold: 1400 }) }));
    expect(polite.textContent).toBe("Gold received: 250g. Balance 1,450g");
    await user.click(screen.getByTitle("Fly"));
    expect(polite.textContent).toBe("Fly panel opened");
  });
});
