import { describe, expect, it } from "vitest";

import {
  countdownSeconds,
  formatDuration,
  formatNumber,
  formatRelativeTime,
  nextRelativeTimeChange,
  refillEta,
  statusDot,
  statusTone,
} from "./format";

describe("formatNumber", () => {
  it.each([
    [1234567, "1,234,567"],
    [1234.5678, "1,234.568"],
    [null, "—"],
    [undefined, "—"],
    [0, "0"],
    [-9876.5, "-9,876.5"],
    [2.0005, "2.001"], // half away from zero
    [-2.0005, "-2.001"],
    [1.1, "1.1"], // trailing zeros dropped
    ["4500", "4,500"],
  ])("%s gives %s", (value, text) => {
    expect(formatNumber(value as number | string | null | undefined)).toBe(text);
  });
});

describe("formatDuration", () => {
  it.each([
    [0.5, "0s"],
    [59.99, "59s"],
    [61, "1m 01s"],
    [3600, "1h 00m"],
    [90061, "25h 01m"],
    [0, "0s"],
    [-5, "0s"],
    [600, "10m 00s"],
    [3661.9, "1h 01m"],
  ])("%s s gives %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe("refillEta", () => {
  it.each([
    [40, 100, 7, "9m 00s"],
    [100, 100, 7, "full"],
    [120, 100, 7, "full"],
    [40, 100, 0, null],
    [40, 100, -1, null],
    [null, 100, 7, null],
    [40, undefined, 7, null],
    [40, 100, null, null],
    [99.5, 100, 1, "1m 00s"],
  ])("current %s, max %s, rate %s gives %s", (current, maximum, rate, text) => {
    expect(refillEta(current, maximum, rate)).toBe(text);
  });
});

describe("status classes", () => {
  it.each([
    ["Traveling", "tone-blue", "s-blue"],
    ["In Repair", "tone-amber", "s-amber"],
    ["Cryo Detention", "tone-cyan", "s-cyan"],
    ["Idle", "tone-green", "s-ok"],
    ["traveling", "tone-green", "s-ok"],
    ["constructor", "tone-green", "s-ok"],
    ["", "tone-green", "s-ok"],
  ])("%j gives %s and %s", (status, tone, dot) => {
    expect(statusTone(status)).toBe(tone);
    expect(statusDot(status)).toBe(dot);
  });
});

describe("formatRelativeTime", () => {
  const now = Date.parse("2026-03-01T12:00:00Z");
  it.each([
    [59, "just now"],
    [60, "1m ago"],
    [3599, "59m ago"],
    [3600, "1h ago"],
    [86399, "23h ago"],
    [86400, "1d ago"],
    [-30, "just now"],
  ])("an age of %s s gives %s", (age, text) => {
    expect(formatRelativeTime(new Date(now - age * 1000).toISOString(), now)).toBe(text);
    expect(formatRelativeTime(now - age * 1000, now)).toBe(text);
  });

  // Ages in seconds; the next change is given as the age at which it happens.
  it.each([
    [0, 60, "1m ago"],
    [-30, 60, "1m ago"],
    [59.5, 60, "1m ago"],
    [60, 120, "2m ago"],
    [3599, 3600, "1h ago"],
    [3600, 7200, "2h ago"],
    [86399, 86400, "1d ago"],
    [90000, 172800, "2d ago"],
  ])("at an age of %s s the text next changes at %s s, to %s", (age, changeAge, text) => {
    const at = now - age * 1000;
    const change = nextRelativeTimeChange(at, now)!;
    expect(change).toBe(at + changeAge * 1000);
    expect(formatRelativeTime(at, change - 1)).not.toBe(text);
    expect(formatRelativeTime(at, change)).toBe(text);
  });

  it("never changes without a usable date", () => {
    expect(nextRelativeTimeChange(null, now)).toBeNull();
    expect(nextRelativeTimeChange("not a date", now)).toBeNull();
  });
});

describe("countdownSeconds", () => {
  const now = Date.parse("2026-03-01T12:00:00Z");
  it.each([
    ["2026-03-01T12:01:30.500Z", 90.5],
    ["2026-03-01T11:59:00Z", 0],
    [now + 2000, 2],
    [null, null],
    [undefined, null],
  ])("%s gives %s", (at, seconds) => {
    expect(countdownSeconds(at, now)).toBe(seconds);
  });
});
