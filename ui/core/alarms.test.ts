import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { AlarmScheduler, alarmId, createAlarm } from "./alarms";
import { ChimePlayer } from "./chime";
import type { AlarmRecord } from "./records";
import { initialPageState, pageStore } from "./store";
import { FakeAudioContext, chimesPlayed, installFakeAudio, removeFakeAudio } from "./testing/fakeAudio";
import { type FakeHost, heldRoute, installFakeHost, removeFakeHost } from "./testing/fakeHost";
import { storeDeviceToken } from "./token";

const T0 = Date.parse("2026-03-01T12:00:00Z");

function alarm(id: number, fireAt: number, label = `Alarm ${id}`): AlarmRecord {
  return { id, key: `k${id}`, label, fireAt, endsAtMs: fireAt, leadMinutes: 0, mode: "native", createdAt: T0 - 60000 };
}

let host: FakeHost;
let backend: AlarmRecord[];
let scheduler: AlarmScheduler;

beforeEach(async () => {
  vi.useFakeTimers({ now: T0 });
  window.localStorage.clear();
  installFakeAudio();
  backend = [];
  host = installFakeHost({
    ops: { is_notification_permission_granted: true },
    routes: {
      "GET /desktop/alarms": () => ({ json: backend }),
      "PUT /desktop/alarms": (request) => {
        const record = JSON.parse(request.body!);
        backend = [...backend.filter((a) => a.id !== record.id), record];
        return { json: {} };
      },
    },
  });
  pageStore.set(initialPageState());
  await storeDeviceToken("tok");
  scheduler = new AlarmScheduler();
});

afterEach(() => {
  scheduler.stop();
  removeFakeHost();
  removeFakeAudio();
  vi.useRealTimers();
});

const notifications = () => host.calls.filter((c) => c.cmd === "show_notification").map((c) => c.args.options);
const ringingTold = () => host.calls.filter((c) => c.cmd === "set_alarm_ringing").map((c) => c.args.value);
const raised = () => host.names().filter((n) => ["unminimize_window", "show_window", "focus_window"].includes(n));

describe("alarmId", () => {
  it.each([
    ["gas", 1700000000000, 70202729],
    ["booster", 1700000300000, 175962045],
  ])("%s at %s is %s", (key, fireAt, id) => {
    expect(alarmId(key, fireAt)).toBe(id);
  });
});

describe("createAlarm", () => {
  const entry = { key: "gas", label: "Gas Cooldown", endsAtMs: T0 + 90000 };

  it("saves the alarm with its fields in order and gives its id", async () => {
    const result = await createAlarm(entry, 1);
    const fireAt = T0 + 30000;
    expect(result).toEqual({ ok: true, id: alarmId("gas", fireAt) });
    expect(host.requests[0].body).toBe(
      JSON.stringify({ id: alarmId("gas", fireAt), key: "gas", label: "Gas Cooldown", fireAt, endsAtMs: T0 + 90000, leadMinutes: 1, mode: "native", createdAt: T0 }),
    );
  });

  it.each([
    ["5 minutes before a timer 90 s away", { ...entry }, 5],
    ["exactly 2 s ahead", { ...entry, endsAtMs: T0 + 2000 }, 0],
  ])("refuses %s as passed and sends nothing", async (_case, timer, lead) => {
    await expect(createAlarm(timer, lead)).resolves.toEqual({ ok: false, reason: "passed" });
    expect(host.requests).toEqual([]);
  });

  it("reports a refused save without a reason", async () => {
    host.routes["PUT /desktop/alarms"] = { status: 500, json: {} };
    await expect(createAlarm(entry, 0)).resolves.toEqual({ ok: false });
  });
});

describe("scheduler", () => {
  it("rings alarms due together one after another, each with sound for 15 s", async () => {
    backend = [alarm(1, T0 - 5000, "Gas Cooldown"), alarm(2, T0 - 1000, "Booster Cooldown")];
    host.routes["DELETE /desktop/alarms/1"] = { json: {} };
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);

    expect(scheduler.state.get()).toMatchObject({ ringing: { id: 1 }, queued: 1 });
    expect(chimesPlayed()).toBe(1);
    expect(raised()).toEqual(["unminimize_window", "show_window", "focus_window"]);
    expect(notifications()).toEqual([{ title: "Nebulark timer", body: "Gas Cooldown", actionTypeId: "alarm", extra: { ring: 1 } }]);

    await vi.advanceTimersByTimeAsync(10000);
    scheduler.dismiss();
    const chimesBefore = chimesPlayed();
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.requests).toContainEqual(expect.objectContaining({ method: "DELETE", path: "/desktop/alarms/1" }));
    expect(scheduler.state.get()).toMatchObject({ ringing: { id: 2 }, queued: 0 });
    expect(notifications().at(-1)).toEqual({ title: "Nebulark timer", body: "Booster Cooldown", actionTypeId: "alarm", extra: { ring: 2 } });

    // The second alarm gets its own 15 seconds of sound.
    await vi.advanceTimersByTimeAsync(15000);
    expect(chimesPlayed()).toBeGreaterThan(chimesBefore + 10);
    const atFifteen = chimesPlayed();
    await vi.advanceTimersByTimeAsync(10000);
    expect(chimesPlayed()).toBe(atFifteen);
  });

  it("tells the host when each alarm starts and stops ringing", async () => {
    backend = [alarm(1, T0 - 5000), alarm(2, T0 - 1000)];
    host.routes["DELETE /desktop/alarms/1"] = { json: {} };
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);
    expect(ringingTold()).toEqual([true]);
    scheduler.dismiss();
    expect(ringingTold()).toEqual([true, false]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(ringingTold()).toEqual([true, false, true]);
    scheduler.snooze();
    expect(ringingTold()).toEqual([true, false, true, false]);
  });

  it("answers Snooze and Dismiss from the notification of the ringing alarm only", async () => {
    backend = [alarm(1, T0 - 5000), alarm(2, T0 - 1000)];
    host.routes["DELETE /desktop/alarms/1"] = { json: {} };
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);
    const first = notifications()[0].extra;
    scheduler.answerNotification("dismiss", first);
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.requests).toContainEqual(expect.objectContaining({ method: "DELETE", path: "/desktop/alarms/1" }));
    expect(scheduler.state.get().ringing?.id).toBe(2);

    // The first notification answered again, or anything but its buttons: nothing.
    for (const [action, extra] of [["dismiss", first], ["snooze", first], ["default", notifications()[1].extra], ["dismiss", null]] as const)
      scheduler.answerNotification(action, extra);
    expect(scheduler.state.get().ringing?.id).toBe(2);

    scheduler.answerNotification("snooze", notifications()[1].extra);
    expect(scheduler.state.get().ringing).toBeNull();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.requests.at(-1)).toMatchObject({ method: "PUT", path: "/desktop/alarms" });
  });

  it("wakes every second only while an alarm is near, yet rings it on time", async () => {
    const fireAt = T0 + 3600000;
    backend = [alarm(1, fireAt)];
    scheduler.start();
    await vi.advanceTimersByTimeAsync(5000);
    expect(vi.getTimerCount()).toBe(1); // the sync alone

    await vi.advanceTimersByTimeAsync(fireAt - 30000 - Date.now());
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(15000);
    expect(vi.getTimerCount()).toBe(2);
    await vi.advanceTimersByTimeAsync(fireAt - 1 - Date.now());
    expect(scheduler.state.get().ringing).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(scheduler.state.get().ringing?.id).toBe(1);

    // Nothing left to look for: the ticks stop again (the chime and its
    // auto-silence run on their own timers).
    scheduler.dismiss();
    await vi.advanceTimersByTimeAsync(5000);
    expect(vi.getTimerCount()).toBe(1);
  });

  it("silences the chime after 15 s but keeps the alarm ringing", async () => {
    backend = [alarm(1, T0 + 3000)];
    scheduler.start();
    await vi.advanceTimersByTimeAsync(3000);
    expect(scheduler.state.get().ringing?.id).toBe(1);
    await vi.advanceTimersByTimeAsync(14900);
    const chimes = chimesPlayed();
    expect(chimes).toBe(11); // at 0, 1.4, ..., 14.0 s
    await vi.advanceTimersByTimeAsync(30000);
    expect(chimesPlayed()).toBe(chimes);
    expect(scheduler.state.get().ringing?.id).toBe(1);
  });

  it("rings silently when muted, still raising the window and notifying", async () => {
    scheduler.setMuted(true);
    expect(window.localStorage.getItem("nebulark.alarmMuted")).toBe("1");
    backend = [alarm(1, T0)];
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);
    expect(scheduler.state.get()).toMatchObject({ ringing: { id: 1 }, muted: true });
    expect(chimesPlayed()).toBe(0);
    expect(raised()).toHaveLength(3);
    expect(notifications()).toHaveLength(1);

    scheduler.setMuted(false);
    expect(window.localStorage.getItem("nebulark.alarmMuted")).toBeNull();
    expect(new AlarmScheduler().state.get().muted).toBe(false);
  });

  it("muting a ringing alarm stops its sound", async () => {
    backend = [alarm(1, T0)];
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);
    scheduler.setMuted(true);
    const chimes = chimesPlayed();
    await vi.advanceTimersByTimeAsync(5000);
    expect(chimesPlayed()).toBe(chimes);
  });

  it("rings a snoozed alarm again after 5 minutes, not at a sync that still lists the old time", async () => {
    backend = [alarm(1, T0 + 1000)];
    const save = heldRoute();
    host.routes["PUT /desktop/alarms"] = save.route;
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);
    expect(scheduler.state.get().ringing?.id).toBe(1);

    const snoozedAt = Date.now();
    scheduler.snooze();
    expect(scheduler.state.get().ringing).toBeNull();
    // A sync while the save is on its way still lists the past fire time.
    await vi.advanceTimersByTimeAsync(10000);
    expect(scheduler.state.get().ringing).toBeNull();

    // A sync already under way when the save lands is as stale.
    const list = heldRoute();
    host.routes["GET /desktop/alarms"] = list.route;
    await vi.advanceTimersByTimeAsync(10000);
    const saved = JSON.parse(host.requests.find((r) => r.method === "PUT")!.body!);
    expect(saved).toMatchObject({ id: 1, fireAt: snoozedAt + 300000, endsAtMs: snoozedAt + 300000, key: "k1" });
    backend = [saved];
    save.answer({ json: {} });
    await vi.advanceTimersByTimeAsync(0);
    list.answer({ json: [alarm(1, T0 + 1000)] });
    await vi.advanceTimersByTimeAsync(2000);
    expect(scheduler.state.get().ringing).toBeNull();

    host.routes["GET /desktop/alarms"] = () => ({ json: backend });
    await vi.advanceTimersByTimeAsync(snoozedAt + 300000 - Date.now() - 1000);
    expect(scheduler.state.get().ringing).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(scheduler.state.get().ringing).toMatchObject({ id: 1, fireAt: snoozedAt + 300000 });
  });

  it.each([
    ["with the backend's message", { status: 500, json: { message: "Alarm store offline" } }, "Snooze failed: Alarm store offline"],
    ["without a message", { status: 500, json: {} }, "Snooze failed: Request failed (500)"],
  ])("puts an alarm whose snooze was not saved back to ring, showing why (%s)", async (_n, answer, error) => {
    backend = [alarm(1, T0 + 1000), alarm(2, T0 + 1000)];
    const saveToBackend = host.routes["PUT /desktop/alarms"];
    const save = heldRoute();
    host.routes["PUT /desktop/alarms"] = save.route;
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);
    expect(scheduler.state.get()).toMatchObject({ ringing: { id: 1 }, queued: 1, error: null });

    scheduler.snooze();
    await vi.advanceTimersByTimeAsync(1000);
    expect(scheduler.state.get()).toMatchObject({ ringing: { id: 2 }, queued: 0 });
    save.answer(answer);
    await vi.advanceTimersByTimeAsync(0);
    // Next in line, ahead of anything that fires later.
    expect(scheduler.state.get()).toMatchObject({ ringing: { id: 2 }, queued: 1 });
    const chimes = chimesPlayed();
    scheduler.dismiss();
    await vi.advanceTimersByTimeAsync(1000);
    expect(scheduler.state.get()).toMatchObject({ ringing: { id: 1 }, queued: 0, error });
    expect(chimesPlayed()).toBeGreaterThan(chimes);
    expect(notifications().filter((n) => n.body === "Alarm 1")).toHaveLength(2);

    // Snoozed again, this time saved: the error goes with the ringer.
    host.routes["PUT /desktop/alarms"] = saveToBackend;
    scheduler.snooze();
    expect(scheduler.state.get()).toMatchObject({ ringing: null, error: null });
    await vi.advanceTimersByTimeAsync(30000);
    expect(scheduler.state.get().ringing).toBeNull();
  });

  it("rings a failed snooze again at once when nothing else rings, and after the next login when logged out", async () => {
    backend = [alarm(1, T0 + 1000)];
    host.routes["PUT /desktop/alarms"] = { status: 503, json: {} };
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);
    scheduler.snooze();
    await vi.advanceTimersByTimeAsync(0);
    expect(scheduler.state.get()).toMatchObject({ ringing: { id: 1 }, error: "Snooze failed: Request failed (503)" });

    scheduler.stop();
    scheduler.snooze();
    await vi.advanceTimersByTimeAsync(0);
    expect(scheduler.state.get()).toMatchObject({ ringing: null, queued: 1 });
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);
    expect(scheduler.state.get()).toMatchObject({ ringing: { id: 1 }, queued: 0 });
  });

  it("never rings a dismissed alarm again, even when the deletion failed", async () => {
    backend = [alarm(1, T0)];
    host.routes["DELETE /desktop/alarms/1"] = { status: 500, json: {} };
    scheduler.start();
    await vi.advanceTimersByTimeAsync(1000);
    scheduler.dismiss();
    await vi.advanceTimersByTimeAsync(30000);
    expect(host.requests.filter((r) => r.method === "GET").length).toBeGreaterThan(2);
    expect(scheduler.state.get().ringing).toBeNull();
    expect(notifications()).toHaveLength(1);
  });

  it("drops a sync that completes after the scheduler stopped", async () => {
    const list = heldRoute();
    host.routes["GET /desktop/alarms"] = list.route;
    scheduler.start();
    await vi.advanceTimersByTimeAsync(0);
    scheduler.stop();
    list.answer({ json: [alarm(1, T0)] });
    await vi.advanceTimersByTimeAsync(0);
    scheduler.tick();
    expect(scheduler.state.get().ringing).toBeNull();
  });
});

describe("ChimePlayer", () => {
  it("plays 880 Hz then 1320 Hz with the chime's ramps, and releases its context", () => {
    const player = new ChimePlayer();
    const ctx = player.ensureCtx() as unknown as FakeAudioContext;
    expect(ctx.resumes).toBe(1);
    ctx.currentTime = 10;
    player.chime();
    const round = (t: number) => Math.round(t * 1e6) / 1e6;
    const tones = ctx.tones.map(({ reachesOutput, start, stop, gain, ...tone }) => ({
      ...tone,
      start: round(start),
      stop: round(stop),
      gain: gain.map(([method, value, time]) => [method, value, round(time)]),
      output: reachesOutput(),
    }));
    expect(tones).toEqual([
      {
        frequency: 880,
        type: "sine",
        start: 10,
        stop: 10.24,
        output: true,
        gain: [
          ["set", 0.0001, 10],
          ["exp", 0.35, 10.02],
          ["exp", 0.0001, 10.22],
        ],
      },
      {
        frequency: 1320,
        type: "sine",
        start: 10.26,
        stop: 10.5,
        output: true,
        gain: [
          ["set", 0.0001, 10.26],
          ["exp", 0.35, 10.28],
          ["exp", 0.0001, 10.48],
        ],
      },
    ]);
    player.dispose();
    expect(ctx.closed).toBe(true);
    expect(player.ctx).toBeNull();
  });

  it("makes its context at the first chime and runs it only while tones play", async () => {
    const player = new ChimePlayer();
    player.unlock();
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeAudioContext.instances).toHaveLength(0);
    player.start();
    const ctx = FakeAudioContext.instances[0];
    expect(ctx.state).toBe("running");
    await vi.advanceTimersByTimeAsync(5000);
    expect(ctx.state).toBe("running");
    player.stop();
    await vi.advanceTimersByTimeAsync(300);
    expect(ctx.state).toBe("running");
    await vi.advanceTimersByTimeAsync(1000);
    expect(ctx.state).toBe("suspended");
    player.unlock();
    await vi.advanceTimersByTimeAsync(1000);
    expect(ctx.state).toBe("suspended");
    player.chime();
    expect(ctx.state).toBe("running");
    await vi.advanceTimersByTimeAsync(1000);
    expect([ctx.state, chimesPlayed()]).toEqual(["suspended", 5]);
    player.dispose();
  });

  it("is silent without Web Audio", () => {
    removeFakeAudio();
    const player = new ChimePlayer();
    expect(() => {
      player.start();
      player.stop();
      player.dispose();
    }).not.toThrow();
  });
});
