// Hooks that redraw a view on a clock: the current time, and the seconds left
// until a date-time. Both keep their one-second timer only while something
// counts, so an idle bar neither wakes nor repaints.
import { useEffect, useState } from "react";

import { countdownSeconds, toEpochMs } from "./format";

/** The current time in epoch ms, re-read every `periodMs` while `active`. */
export function useNowTicker(periodMs = 1000, active = true): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!active) return;
    const id = setInterval(() => setTick((n) => n + 1), periodMs);
    return () => clearInterval(id);
  }, [periodMs, active]);
  return Date.now();
}

type DateTime = string | number | null | undefined;

/** Seconds left until `dateTime` (never below 0); null without a date-time.
 *  Re-read every second, but the view redraws only when `shown(seconds)`
 *  changes: whole seconds by default, or the caller's formatter when it shows
 *  coarser text (`shown` must keep its identity across renders). The timer
 *  stops at zero and restarts when the date-time changes. */
export function useCountdownSeconds(dateTime: DateTime, shown: (seconds: number) => unknown = Math.floor): number | null {
  const [, setShown] = useState(() => shown(countdownSeconds(dateTime) ?? 0));
  useEffect(() => {
    if (toEpochMs(dateTime) === null) return;
    const id = setInterval(() => {
      const seconds = countdownSeconds(dateTime) ?? 0;
      setShown(shown(seconds));
      if (seconds <= 0) clearInterval(id);
    }, 1000);
    return () => clearInterval(id);
  }, [dateTime, shown]);
  return countdownSeconds(dateTime);
}

/** Redraws the view at the moment `at` (epoch ms), when one is given; the
 *  view names its next moment on each drawing. For texts that change at
 *  moments known in advance, such as event ages. */
export function useRedrawAt(at: number | null): void {
  const [drawn, setDrawn] = useState(0);
  useEffect(() => {
    if (at === null) return;
    // Timers may fire a little early: the redraw then names the same moment,
    // and `drawn` arms the timer again.
    const id = setTimeout(() => setDrawn((n) => n + 1), Math.max(0, at - Date.now()));
    return () => clearTimeout(id);
  }, [at, drawn]);
}
