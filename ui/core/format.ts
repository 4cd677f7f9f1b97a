// Formatting and timing helpers shared by every view. All pure: the current
// time is an argument with Date.now() as its default.

const numberFormat = new Intl.NumberFormat("en-US", { maximumFractionDigits: 3 });

/** en-US grouping, at most three fraction digits, "—" when missing. */
export function formatNumber(value: number | string | null | undefined): string {
  if (value === null || value === undefined) return "—";
  const number = typeof value === "number" ? value : Number(value);
  if (Number.isNaN(number)) return "—";
  return numberFormat.format(number);
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

/** "1h 05m", "3m 07s", "42s"; "0s" for zero or less. */
export function formatDuration(seconds: number): string {
  if (!(seconds > 0)) return "0s";
  const total = Math.floor(seconds);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const secs = total % 60;
  if (hours > 0) return `${hours}h ${twoDigits(minutes)}m`;
  if (minutes > 0) return `${minutes}m ${twoDigits(secs)}s`;
  return `${secs}s`;
}

/** A backend date-time (ISO 8601 text or epoch ms) in epoch ms, or null. */
export function toEpochMs(value: string | number | null | undefined): number | null {
  if (value === null || value === undefined || value === "") return null;
  const ms = typeof value === "number" ? value : Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

/** Seconds from now until `dateTime`, never below 0; null without a time. */
export function countdownSeconds(dateTime: string | number | null | undefined, now = Date.now()): number | null {
  const at = toEpochMs(dateTime);
  if (at === null) return null;
  return Math.max(0, (at - now) / 1000);
}

type Maybe = number | null | undefined;

/** Time until a stat refills: "full", a duration, or null when unknown. */
export function refillEta(current: Maybe, maximum: Maybe, ratePerMinute: Maybe): string | null {
  if (current == null || maximum == null || ratePerMinute == null) return null;
  if (current >= maximum) return "full";
  if (ratePerMinute <= 0) return null;
  return formatDuration(Math.ceil((maximum - current) / ratePerMinute) * 60);
}

const TONES: Record<string, [tone: string, dot: string]> = {
  Traveling: ["tone-blue", "s-blue"],
  "In Repair": ["tone-amber", "s-amber"],
  "Cryo Detention": ["tone-cyan", "s-cyan"],
};

/** Class of the status pill. */
export function statusTone(status: string | null | undefined): string {
  return (status && Object.hasOwn(TONES, status) && TONES[status][0]) || "tone-green";
}

/** Class of the bar's status dot. */
export function statusDot(status: string | null | undefined): string {
  return (status && Object.hasOwn(TONES, status) && TONES[status][1]) || "s-ok";
}

const MINUTE_MS = 60_000;
const HOUR_MS = 3_600_000;
const DAY_MS = 86_400_000;

/** The unit an age is shown in, with its suffix; null under a minute ("just now"). */
function ageUnit(ageMs: number): [ms: number, suffix: string] | null {
  if (ageMs < MINUTE_MS) return null;
  if (ageMs < HOUR_MS) return [MINUTE_MS, "m"];
  if (ageMs < DAY_MS) return [HOUR_MS, "h"];
  return [DAY_MS, "d"];
}

/** "just now", "5m ago", "3h ago", "2d ago". */
export function formatRelativeTime(date: string | number | null | undefined, now = Date.now()): string {
  const at = toEpochMs(date);
  const age = at === null ? 0 : now - at;
  const unit = ageUnit(age);
  return unit ? `${Math.floor(age / unit[0])}${unit[1]} ago` : "just now";
}

/** The moment (epoch ms) at which `formatRelativeTime(date)` next shows a
 *  different text, or null when it never will (no usable date). */
export function nextRelativeTimeChange(date: string | number | null | undefined, now = Date.now()): number | null {
  const at = toEpochMs(date);
  if (at === null) return null;
  const age = now - at;
  const unit = ageUnit(age);
  // A date in the future reads "just now" until it is a minute old.
  if (!unit) return at + MINUTE_MS;
  return at + (Math.floor(age / unit[0]) + 1) * unit[0];
}
