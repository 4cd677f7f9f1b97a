import { act, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { GameEvent } from "../core";
import { EventsPanel } from "./EventsPanel";
import { heldRoute, renderView } from "./testing";

const ago = (s: number) => new Date(Date.now() - s * 1000).toISOString();

const events: GameEvent[] = [
  { id: 1, description: "Sold <b>4</b> ore", date_added: ago(59), read: false },
  { id: 2, description: "Docked at Ceres", date_added: ago(3600), read: true },
];

function markButton() {
  return screen.getByRole("button", { name: /Mark all read|…/ }) as HTMLButtonElement;
}

async function renderEvents(unread: number, routes: Record<string, unknown>) {
  const calls = { cleared: 0, changed: 0 };
  const view = await renderView(
    <EventsPanel unread={unread} onCleared={() => calls.cleared++} onChanged={() => calls.changed++} />,
    { routes: routes as never },
  );
  return { ...view, calls };
}

describe("events list", () => {
  it("shows entries in order with unread marks, ages and formatted descriptions", async () => {
    await renderEvents(0, { "GET /desktop/events?page=1": { json: { events } } });
    expect(screen.getByText("Loading events…")).toBeTruthy();
    const rows = await screen.findAllByText(/ago|just now/);
    expect(rows.map((r) => r.textContent)).toEqual(["just now", "1h ago"]);
    const entries = document.querySelectorAll(".event-row");
    expect([...entries].map((e) => e.className)).toEqual(["event-row unread", "event-row"]);
    expect(entries[0].querySelector(".event-desc b")!.textContent).toBe("4");
  });

  it.each([
    ["no unread anywhere", 0, [{ ...events[1] }], true],
    ["unread input only", 3, [{ ...events[1] }], false],
    ["unread entry only", 0, events, false],
    ["empty page", 0, [], true],
    ["empty page with unread input", 2, [], false],
  ])("%s: Mark all read disabled=%s", async (_n, unread, list, disabled) => {
    await renderEvents(unread, { "GET /desktop/events?page=1": { json: { events: list } } });
    await screen.findByText("Events");
    expect(markButton().disabled).toBe(disabled);
    if (list.length === 0) expect(screen.getByText("No events yet.")).toBeTruthy();
  });

  it("shows a failed load with the head and keeps Mark all read usable for unread input", async () => {
    await renderEvents(3, { "GET /desktop/events?page=1": { status: 500, json: { message: "Log offline" } } });
    expect((await screen.findByRole("alert")).textContent).toBe("Log offline");
    expect(markButton().disabled).toBe(false);
    expect(document.querySelector(".event-row")).toBeNull();
  });
});

describe("reading by ear and over time", () => {
  afterEach(() => vi.useRealTimers());

  it("makes each entry a stop that says whether it is unread, what happened and when", async () => {
    const fresh = [{ ...events[0], date_added: ago(5) }, events[1]];
    await renderEvents(0, { "GET /desktop/events?page=1": { json: { events: fresh } } });
    const feed = await screen.findByRole("feed", { name: "Events" });
    const items = within(feed).getAllByRole("article");
    expect(items.map((i) => i.textContent)).toEqual(["Unread: Sold 4 orejust now", "Docked at Ceres1h ago"]);
    expect(within(feed).getByRole("article", { name: "Unread: Sold 4 ore, just now" })).toBe(items[0]);
    expect(within(feed).getByRole("article", { name: "Docked at Ceres, 1h ago" })).toBe(items[1]);
    expect(items.map((i) => i.tabIndex)).toEqual([0, 0]);
  });

  it("moves the ages on while the panel is open, though nothing else redraws it", async () => {
    vi.useFakeTimers({ now: Date.parse("2026-03-01T12:00:00Z") });
    const list: GameEvent[] = [
      { id: 1, description: "Fresh", date_added: Date.now() - 50_000, read: true },
      { id: 2, description: "Older", date_added: Date.now() - 3_590_000, read: true },
    ] as never;
    await renderEvents(0, { "GET /desktop/events?page=1": { json: { events: list } } });
    await act(async () => vi.advanceTimersByTimeAsync(10));
    const ages = () => [...document.querySelectorAll(".event-row .tiny")].map((e) => e.textContent);
    expect(ages()).toEqual(["just now", "59m ago"]);
    await act(async () => vi.advanceTimersByTimeAsync(9_980));
    expect(ages()).toEqual(["just now", "59m ago"]);
    await act(async () => vi.advanceTimersByTimeAsync(20));
    expect(ages()).toEqual(["1m ago", "1h ago"]);
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(ages()).toEqual(["2m ago", "1h ago"]);
  });
});

describe("mark all read", () => {
  it("clears the badge, marks every entry, reloads, then refreshes", async () => {
    const held = heldRoute();
    let loads = 0;
    const { user, calls } = await renderEvents(3, {
      "GET /desktop/events?page=1": () => (loads++ === 0 ? { json: { events } } : (held.route as (r: unknown) => Promise<unknown>)(null)),
      "POST /desktop/events/mark-read": { json: {} },
    });
    await screen.findByText("Docked at Ceres");
    await user.click(markButton());
    expect(markButton().textContent).toBe("…");
    expect(markButton()).toBe(screen.getByRole("button", { name: "Mark all read, in progress", busy: true }));
    expect(calls.cleared).toBe(1);
    expect(document.querySelectorAll(".event-row.unread")).toHaveLength(0);
    expect(calls.changed).toBe(0);
    await act(async () => held.answer({ status: 500, json: {} }));
    // A failed reload keeps the entries marked read and shows its message.
    expect((await screen.findByRole("alert")).textContent).toBe("Request failed (500)");
    expect(document.querySelectorAll(".event-row")).toHaveLength(2);
    expect(document.querySelectorAll(".event-row.unread")).toHaveLength(0);
    expect(calls.changed).toBe(1);
  });

  it("a failed mark-read changes nothing but shows its message", async () => {
    const { user, calls } = await renderEvents(3, {
      "GET /desktop/events?page=1": { json: { events } },
      "POST /desktop/events/mark-read": () => Promise.reject(new Error("down")),
    });
    await screen.findByText("Docked at Ceres");
    await user.click(markButton());
    expect((await screen.findByRole("alert")).textContent).toBe("Failed");
    expect(calls).toEqual({ cleared: 0, changed: 0 });
    expect(document.querySelectorAll(".event-row.unread")).toHaveLength(1);
    expect(markButton().disabled).toBe(false);
  });
});
