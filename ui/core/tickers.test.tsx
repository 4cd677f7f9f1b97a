import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { formatDuration } from "./format";
import { useCountdownSeconds, useNowTicker } from "./tickers";

const T0 = Date.parse("2026-03-01T12:00:00Z");

beforeEach(() => vi.useFakeTimers({ now: T0 }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function countdownProbe(shown?: (seconds: number) => unknown) {
  const seen: (number | null)[] = [];
  function Probe({ at }: { at: string | number | null }) {
    const seconds = useCountdownSeconds(at, shown);
    seen.push(seconds);
    return <span>{seconds === null ? "none" : formatDuration(seconds)}</span>;
  }
  return { Probe, seen };
}

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe("useCountdownSeconds", () => {
  it("redraws only when the shown text changes", async () => {
    const { Probe, seen } = countdownProbe(formatDuration);
    // 1h 05m 30s away: the text changes once a minute.
    const { container } = render(<Probe at={T0 + 3_930_000} />);
    expect(container.textContent).toBe("1h 05m");
    await tick(29_000);
    expect(seen).toHaveLength(1);
    await tick(2_000);
    expect(container.textContent).toBe("1h 04m");
    expect(seen).toHaveLength(2);
  });

  it("counts whole seconds by default and stops its timer at zero", async () => {
    const { Probe, seen } = countdownProbe();
    const { container } = render(<Probe at={new Date(T0 + 2_500).toISOString()} />);
    expect(container.textContent).toBe("2s");
    await tick(1_000);
    expect(container.textContent).toBe("1s");
    await tick(2_000);
    expect(container.textContent).toBe("0s");
    expect(vi.getTimerCount()).toBe(0);
    const renders = seen.length;
    await tick(5_000);
    expect(seen).toHaveLength(renders);
  });

  it("runs no timer without a date-time and restarts on a new one", async () => {
    const { Probe } = countdownProbe(formatDuration);
    const { container, rerender } = render(<Probe at={null} />);
    expect(container.textContent).toBe("none");
    expect(vi.getTimerCount()).toBe(0);
    rerender(<Probe at={T0 + 90_000} />);
    expect(vi.getTimerCount()).toBe(1);
    await tick(31_000);
    expect(container.textContent).toBe("59s");
  });
});

describe("useNowTicker", () => {
  it("ticks only while active", async () => {
    let renders = 0;
    function Clock({ active }: { active: boolean }) {
      renders++;
      return <span>{useNowTicker(1000, active)}</span>;
    }
    const { rerender } = render(<Clock active={false} />);
    await tick(3_000);
    expect([renders, vi.getTimerCount()]).toEqual([1, 0]);
    rerender(<Clock active />);
    for (let i = 0; i < 3; i++) await tick(1_000);
    expect(renders).toBe(5);
    rerender(<Clock active={false} />);
    expect(vi.getTimerCount()).toBe(0);
  });
});
