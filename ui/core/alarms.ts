// The alarm scheduler: fetches the player's alarms, rings each one once when
// it is due (chime, window to the front, desktop notification) and lets the
// player snooze or dismiss it.
import { useSyncExternalStore } from "react";

import { failureMessage } from "./api";
import { ChimePlayer } from "./chime";
import { announceAlarmRinging, bringToFront, notifyDesktop } from "./desktop";
import { deleteAlarm, listAlarms, saveAlarm } from "./endpoints";
import { handleNotificationActions } from "./notificationActions";
import type { AlarmRecord, TimerEntry } from "./records";
import { Store } from "./store";

export const SYNC_INTERVAL_MS = 10000;
export const TICK_INTERVAL_MS = 1000;
export const SNOOZE_MS = 300000;
export const AUTO_SILENCE_MS = 15000;
export const MIN_LEAD_MS = 2000;
// Ticks run only while an alarm is due within this time, or waits to ring:
// an idle page would otherwise wake every second for nothing. Two sync
// periods, so that a sync that comes late still starts them in time.
const TICK_HORIZON_MS = 2 * SYNC_INTERVAL_MS;

const MUTE_KEY = "nebulark.alarmMuted";

/** A stable id from the timer's key and the fire time, 0 to 1,999,999,999. */
export function alarmId(key: string, fireAt: number): number {
  const text = key + ":" + Math.trunc(fireAt).toFixed(0);
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return Math.abs(h) % 2000000000;
}

export type CreateAlarmResult = { ok: true; id: number } | { ok: false; reason?: "passed" };

/** Saves an alarm that rings `leadMinutes` before the timer ends. */
export async function createAlarm(entry: TimerEntry, leadMinutes: number): Promise<CreateAlarmResult> {
  const now = Date.now();
  const fireAt = entry.endsAtMs - leadMinutes * 60000;
  if (!(fireAt > now + MIN_LEAD_MS)) return { ok: false, reason: "passed" };
  const id = alarmId(entry.key, fireAt);
  try {
    await saveAlarm({
      id,
      key: entry.key,
      label: entry.label,
      fireAt,
      endsAtMs: entry.endsAtMs,
      leadMinutes,
      mode: "native",
      createdAt: now,
    });
    return { ok: true, id };
  } catch {
    return { ok: false };
  }
}

/** The alarm's notification; `ring` says which ringing its buttons answer. */
export function notifyAlarm(record: AlarmRecord, ring?: number): Promise<void> {
  return notifyDesktop("Nebulark timer", record.label, ring === undefined ? undefined : { actionTypeId: "alarm", extra: { ring } });
}

function readMuted(): boolean {
  try {
    return window.localStorage.getItem(MUTE_KEY) === "1";
  } catch {
    return false;
  }
}

function writeMuted(muted: boolean): void {
  try {
    if (muted) window.localStorage.setItem(MUTE_KEY, "1");
    else window.localStorage.removeItem(MUTE_KEY);
  } catch {
    // Without storage the flag lasts for this page only.
  }
}

export interface AlarmSchedulerState {
  ringing: AlarmRecord | null;
  /** Fired alarms waiting behind the ringing one. */
  queued: number;
  muted: boolean;
  /** Why the ringing alarm rings again: its snooze could not be saved. */
  error: string | null;
}

type Timer = ReturnType<typeof setTimeout>;

export class AlarmScheduler {
  readonly state: Store<AlarmSchedulerState>;
  private pending = new Map<number, AlarmRecord>();
  private queue: AlarmRecord[] = [];
  private readonly fired = new Set<number>();
  private chime: ChimePlayer | null = null;
  private autoSilence: Timer | null = null;
  private syncTimer: ReturnType<typeof setInterval> | null = null;
  private tickTimer: ReturnType<typeof setInterval> | null = null;
  private run = 0;
  private running = false;
  private syncsStarted = 0;
  // Snoozed ids released from the fired set, with the last sync that was
  // already on its way at the release: such a sync may still list the old
  // fire time, so it must not bring the alarm back.
  private readonly releasedAfterSync = new Map<number, number>();
  // Alarms put back to ring again, with the failure to show while they do.
  private readonly failures = new Map<number, string>();

  // Counts the ringings; a notification's buttons answer only the one it
  // announced, so one answered after the bar handled it does nothing.
  private rings = 0;

  constructor() {
    this.state = new Store<AlarmSchedulerState>({ ringing: null, queued: 0, muted: readMuted(), error: null });
  }

  /** Snooze or Dismiss from the notification of ringing number `ring`. */
  answerNotification = (actionId: string, extra: unknown): void => {
    const ring = (extra as { ring?: unknown } | null)?.ring;
    if (!this.state.get().ringing || ring !== this.rings) return;
    if (actionId === "snooze") this.snooze();
    else if (actionId === "dismiss") this.dismiss();
  };

  start(): void {
    if (this.running) return;
    this.running = true;
    this.run++;
    this.chime = new ChimePlayer();
    void this.sync();
    this.syncTimer = setInterval(() => {
      this.armTicks();
      void this.sync();
    }, SYNC_INTERVAL_MS);
  }

  /** Stops the timers and the sound. What rings or waits carries over. */
  stop(): void {
    if (!this.running) return;
    this.running = false;
    if (this.syncTimer !== null) clearInterval(this.syncTimer);
    if (this.tickTimer !== null) clearInterval(this.tickTimer);
    this.syncTimer = this.tickTimer = null;
    this.chime?.dispose();
    this.chime = null;
  }

  /** Starts the one-second ticks while an alarm is near, stops them otherwise. */
  private armTicks(now = Date.now()): void {
    if (!this.running) return;
    let near = this.queue.length > 0;
    for (const record of this.pending.values()) near ||= record.fireAt <= now + TICK_HORIZON_MS;
    if (near && this.tickTimer === null) {
      this.tickTimer = setInterval(() => this.tick(), TICK_INTERVAL_MS);
    } else if (!near && this.tickTimer !== null) {
      clearInterval(this.tickTimer);
      this.tickTimer = null;
    }
  }

  async sync(): Promise<void> {
    const run = this.run;
    const seq = ++this.syncsStarted;
    let records: AlarmRecord[];
    try {
      records = await listAlarms();
    } catch {
      return;
    }
    if (!this.running || run !== this.run || !Array.isArray(records)) return;
    const pending = new Map<number, AlarmRecord>();
    for (const record of records) {
      if (this.fired.has(record.id)) continue;
      const releasedAfter = this.releasedAfterSync.get(record.id);
      if (releasedAfter !== undefined && seq <= releasedAfter) continue;
      pending.set(record.id, record);
    }
    for (const [id, releasedAfter] of this.releasedAfterSync) {
      if (seq > releasedAfter) this.releasedAfterSync.delete(id);
    }
    this.pending = pending;
    this.armTicks();
  }

  tick(now = Date.now()): void {
    for (const [id, record] of this.pending) {
      if (now < record.fireAt) continue;
      this.pending.delete(id);
      this.fired.add(id);
      this.queue.push(record);
    }
    if (!this.state.get().ringing && this.queue.length > 0) {
      this.ring(this.queue.shift()!);
    }
    this.state.set({ queued: this.queue.length });
    this.armTicks(now);
  }

  private ring(record: AlarmRecord): void {
    const error = this.failures.get(record.id) ?? null;
    this.failures.delete(record.id);
    this.state.set({ ringing: record, error });
    if (!readMuted()) {
      this.chime?.start();
      this.cancelAutoSilence();
      this.autoSilence = setTimeout(() => {
        this.autoSilence = null;
        this.chime?.stop();
      }, AUTO_SILENCE_MS);
    }
    void bringToFront();
    announceAlarmRinging(true);
    void notifyAlarm(record, ++this.rings);
  }

  private cancelAutoSilence(): void {
    if (this.autoSilence !== null) clearTimeout(this.autoSilence);
    this.autoSilence = null;
  }

  private clearRinging(): void {
    this.state.set({ ringing: null, error: null });
    announceAlarmRinging(false);
    this.cancelAutoSilence();
    if (this.queue.length === 0) this.chime?.stop();
  }

  /** Rings the same alarm again in five minutes. */
  snooze = (): void => {
    const record = this.state.get().ringing;
    if (!record) return;
    const fireAt = Date.now() + SNOOZE_MS;
    const snoozed: AlarmRecord = { ...record, fireAt, endsAtMs: Math.max(record.endsAtMs, fireAt) };
    // The id stays fired until the backend holds the new fire time, so a sync
    // listing the old, past time cannot ring it again at once. A save that
    // fails puts the alarm back to ring again, with the failure shown, rather
    // than leaving it fired and silent for the rest of the page's life.
    saveAlarm(snoozed).then(
      () => {
        this.fired.delete(record.id);
        this.releasedAfterSync.set(record.id, this.syncsStarted);
      },
      (error) => {
        const message = failureMessage(error, "");
        this.ringAgain(record, message ? `Snooze failed: ${message}` : "Snooze failed");
      },
    );
    this.clearRinging();
  };

  /** Puts a fired alarm at the head of the ringing queue; it rings at once
   *  when nothing else rings, else next, and at the next start when stopped. */
  private ringAgain(record: AlarmRecord, error: string): void {
    this.failures.set(record.id, error);
    this.queue.unshift(record);
    if (this.running) this.tick();
    else this.state.set({ queued: this.queue.length });
  }

  /** Deletes the ringing alarm; it cannot ring again during this page's life. */
  dismiss = (): void => {
    const record = this.state.get().ringing;
    if (!record) return;
    deleteAlarm(record.id).catch(() => {});
    this.clearRinging();
  };

  setMuted = (muted: boolean): void => {
    writeMuted(muted);
    this.state.set({ muted });
    if (muted) this.chime?.stop();
  };
}

/** The page's one scheduler, run while logged in. */
export const alarmScheduler = new AlarmScheduler();
handleNotificationActions(
  "alarm",
  [
    { id: "snooze", title: "Snooze" },
    { id: "dismiss", title: "Dismiss" },
  ],
  alarmScheduler.answerNotification,
);

export interface AlarmSchedulerView extends AlarmSchedulerState {
  setMuted(muted: boolean): void;
  snooze(): void;
  dismiss(): void;
}

export function useAlarmScheduler(scheduler: AlarmScheduler = alarmScheduler): AlarmSchedulerView {
  const state = useSyncExternalStore(scheduler.state.subscribe, scheduler.state.get, scheduler.state.get);
  return { ...state, setMuted: scheduler.setMuted, snooze: scheduler.snooze, dismiss: scheduler.dismiss };
}
