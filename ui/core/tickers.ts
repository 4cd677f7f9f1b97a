// Hooks that redraw a view on a clock: the current time, and the seconds left
// until a date-time.
import { useEffect, useState } from "react";

import { countdownSeconds } from "./format";

/** The current time in epoch ms, re-read every `periodMs`. */
export function useNowTicker(periodMs = 1000): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    const id = setInterval(() => setTick((n) => n + 1), periodMs);
    return () => clearInterval(id);
  }, [periodMs]);
  return Date.now();
}

/** Seconds left until `dateTime` (never below 0), re-evaluated every second
 *  and restarted when the date-time changes; null without a date-time. */
export function useCountdownSeconds(dateTime: string | number | null | undefined): number | null {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (dateTime === null || dateTime === undefined) return;
    const id = setInterval(() => setTick((n) => n + 1), 1000);
    return () => clearInterval(id);
  }, [dateTime]);
  return countdownSeconds(dateTime);
}
