import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AlarmRecord, GameState } from "../core";
import { AlarmRinger } from "./AlarmRinger";
import { AlarmsPanel, runningTimers } from "./AlarmsPanel";
import { bodyOf, gameState, renderView } from "./testing";

const alarm = (over: Partial<AlarmRecord>): AlarmRecord => ({
  id: 1,
  key: "gas",
  label: "Gas Cooldown",
  fireAt: Date.now() + 65_500,
  endsAtMs: Date.now() + 65_500,
  leadMinutes: 0,
  mode: "native",
  createdAt: 0,
  ...over,
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("running timers", () => {
  it.each<[string, Partial<GameState>, string[]]>([
    ["nothing running", { cooldowns: { gas: 0, booster: null } }, []],
    ["gas past, booster running", { cooldowns: { gas: 1, booster: 2e12 } }, ["booster:Booster Cooldown"]],
    ["both and a return flight", { cooldowns: { gas: 2e12, booster: 2e12 }, flight: { arriveAt: "2033-05-18T03:33:20.000Z", direction: "return" } }, ["gas:Gas Cooldown", "booster:Booster Cooldown", "flight-2000000000000:Returning home"]],
    ["unnamed outbound flight", { flight: { arriveAt: 2e12, direction: "out", destinationName: null } }, ["flight-2000000000000:Arriving station"]],
    ["arrived flight", { flight: { arriveAt: 1000, direction: "out", destinationName: "Ceres" } }, []],
  ])("%s", (_n, over, keys) => {
    expect(runningTimers(gameState(over), 1.9e12).map((t) => `${t.key}:${t.label}`)).toEqual(keys);
  });
});

describe("alarms panel", () => {
  it("sets alarms: too soon, then set and listed", async () => {
    let saved: AlarmRecord[] = [];
    const { user, host } = await renderView(
      <AlarmsPanel state={gameState({ cooldowns: { gas: Date.now() + 90_000 } })} muted={false} onSetMuted={() => {}} />,
      {
        routes: {
          "GET /desktop/alarms": () => ({ json: saved }),
          "PUT /desktop/alarms": (r) => ((saved = [JSON.parse(r.body!)]), { json: {} }),
        },
      },
    );
    expect(await screen.findByText("No alarms set.")).toBeTruthy();
    const gasRow = screen.getByText("Gas Cooldown").closest(".row-card") as HTMLElement;
    expect(within(gasRow).getByText(/^ready in 1m [23]\ds$/)).toBeTruthy();

    const bell = within(gasRow).getByRole("button", { name: "Set an alarm for this timer" });
    await user.click(bell);
    await user.click(screen.getByRole("menuitem", { name: "5 min before" }));
    expect(await within(gasRow).findByText("Too soon")).toBeTruthy();
    expect(host.requests.some((r) => r.method === "PUT")).toBe(false);

    await user.click(bell);
    expect(within(gasRow).queryByText("Too soon")).toBeNull();
    await user.click(screen.getByRole("menuitem", { name: "At completion" }));
    expect(await within(gasRow).findByText("Alarm set")).toBeTruthy();
    expect(bodyOf(host.requests.find((r) => r.method === "PUT")!)).toMatchObject({ key: "gas", label: "Gas Cooldown", leadMinutes: 0 });
    const listed = (await screen.findAllByText("Gas Cooldown"))[1].closest(".row-card") as HTMLElement;
    expect(within(listed).getByText(/^rings in 1m [0-3]\d?s$/)).toBeTruthy();
  });

  it("shows Failed when the save is refused and clears the message after 2.5 s", async () => {
    vi.useFakeTimers();
    await renderView(
      <AlarmsPanel state={gameState({ cooldowns: { gas: Date.now() + 900_000 } })} muted={false} onSetMuted={() => {}} />,
      { routes: { "GET /desktop/alarms": { json: [] }, "PUT /desktop/alarms": { status: 500, json: {} } } },
    );
    fireEvent.click(screen.getByRole("button", { name: "Set an alarm for this timer" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "1 min before" }));
    await act(async () => vi.advanceTimersByTimeAsync(100));
    expect(screen.getByRole("status").textContent).toBe("Failed");
    await act(async () => vi.advanceTimersByTimeAsync(2400));
    expect(screen.getByRole("status").textContent).toBe("");
  });

  it("closes the lead-time menu on a press outside it or on its button", async () => {
    const { user } = await renderView(
      <AlarmsPanel state={gameState({ cooldowns: { gas: Date.now() + 900_000 } })} muted={false} onSetMuted={() => {}} />,
      { routes: { "GET /desktop/alarms": { json: [] } } },
    );
    const bell = screen.getByRole("button", { name: "Set an alarm for this timer" });
    await user.click(bell);
    expect(screen.getByRole("menu")).toBeTruthy();
    await user.click(screen.getByText("Cooldowns & timers"));
    expect(screen.queryByRole("menu")).toBeNull();
    await user.click(bell);
    await user.click(bell);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("works the lead-time menu as a menu from the keyboard", async () => {
    // jsdom has no focus while it moves between two elements; a window has.
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const { user, host } = await renderView(
      <AlarmsPanel state={gameState({ cooldowns: { gas: Date.now() + 900_000 } })} muted={false} onSetMuted={() => {}} />,
      { routes: { "GET /desktop/alarms": { json: [] }, "PUT /desktop/alarms": { json: {} } } },
    );
    const bell = screen.getByRole("button", { name: "Set an alarm for this timer" });
    const focused = () => document.activeElement?.textContent;

    bell.focus();
    await user.keyboard("{Enter}");
    expect(bell.getAttribute("aria-expanded")).toBe("true");
    expect(focused()).toBe("At completion");
    await user.keyboard("{ArrowDown}");
    expect(focused()).toBe("1 min before");
    await user.keyboard("{ArrowUp}{ArrowUp}");
    expect(focused()).toBe("5 min before");
    await user.keyboard("{Home}");
    expect(focused()).toBe("At completion");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(bell);

    // Focus leaving the menu closes it.
    await user.keyboard("{ArrowUp}");
    expect(focused()).toBe("5 min before");
    act(() => screen.getByRole("checkbox").focus());
    expect(screen.queryByRole("menu")).toBeNull();

    bell.focus();
    await user.keyboard("{ArrowDown}{ArrowDown}{Enter}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(bell);
    expect(await screen.findByText("Alarm set")).toBeTruthy();
    expect(bodyOf(host.requests.find((r) => r.method === "PUT")!)).toMatchObject({ leadMinutes: 1 });
  });

  it("lists alarms with their lead, cancels one, and reloads every 5 s", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let list = [alarm({ id: 1 }), alarm({ id: 2, label: "Arriving Ceres", leadMinutes: 5, fireAt: Date.now() - 1000 })];
    const { host } = await renderView(<AlarmsPanel state={gameState()} muted={false} onSetMuted={() => {}} />, {
      routes: {
        "GET /desktop/alarms": () => ({ json: list }),
        "DELETE /desktop/alarms/1": () => ((list = list.slice(1)), { json: {} }),
      },
    });
    expect(screen.getByText("No active cooldowns or flights.")).toBeTruthy();
    await screen.findByText("Arriving Ceres");
    const texts = [...document.querySelectorAll(".row-card .muted.small")].map((e) => e.textContent);
    expect(texts).toEqual([expect.stringMatching(/^rings in 1m 0[56]s$/), "rings in 0s · 5m before"]);

    fireEvent.click(screen.getByRole("button", { name: "Cancel this alarm: Gas Cooldown" }));
    await act(async () => vi.advanceTimersByTimeAsync(50));
    expect(screen.queryByText("Gas Cooldown")).toBeNull();
    const loads = () => host.requests.filter((r) => r.method === "GET").length;
    const before = loads();
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(loads()).toBe(before + 1);
  });

  it("keeps the shown list when a reload fails, without an error box", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let answer: { status: number; json: unknown } = { status: 200, json: [alarm({ id: 1 })] };
    await renderView(<AlarmsPanel state={gameState()} muted={false} onSetMuted={() => {}} />, {
      routes: { "GET /desktop/alarms": () => answer },
    });
    await screen.findByText("Gas Cooldown");
    answer = { status: 500, json: { message: "Store offline" } };
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(screen.getByText("Gas Cooldown")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("ties the mute checkbox to its label", async () => {
    const muted: boolean[] = [];
    const { user } = await renderView(<AlarmsPanel state={gameState()} muted={false} onSetMuted={(m) => muted.push(m)} />, {
      routes: { "GET /desktop/alarms": { json: [] } },
    });
    await user.click(screen.getByText("Mute alarm sound (still shows & notifies)"));
    expect(muted).toEqual([true]);
    expect(screen.getByText("Alarms auto-silence after 15s if you don't act.")).toBeTruthy();
  });
});

describe("alarm ringer", () => {
  it.each([
    [0, null],
    [2, "+2"],
  ])("with %i waiting", async (queued, tag) => {
    const acts: string[] = [];
    const { user } = await renderView(
      <AlarmRinger alarm={alarm({ label: "Booster Cooldown" })} queued={queued} onSnooze={() => acts.push("snooze")} onDismiss={() => acts.push("dismiss")} />,
    );
    const ringer = screen.getByRole("group", { name: "Alarm: Booster Cooldown" });
    const more = ringer.querySelector(".alarm-ring-more");
    expect(more?.textContent ?? null).toBe(tag);
    if (tag) expect(more!.getAttribute("title")).toBe("2 more waiting");
    await user.click(within(ringer).getByRole("button", { name: "Snooze 5m" }));
    await user.click(within(ringer).getByRole("button", { name: "Dismiss" }));
    expect(acts).toEqual(["snooze", "dismiss"]);
  });
});
