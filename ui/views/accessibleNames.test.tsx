// Every control's accessible name holds the text it shows, so that what a
// player sees is what a screen reader says and what voice control answers
// to ("click T3"). Walks each view as drawn, with busy and locked states.
import { act, screen, type ByRoleMatcher } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { alarmScheduler, pageStore, type PageState } from "../core";
import { App } from "./App";
import { gameState, renderView } from "./testing";

const ROLES: ByRoleMatcher[] = ["button", "checkbox", "textbox", "spinbutton", "link", "menuitem"];

/** Text without pictures and signs, blanks collapsed. */
function words(text: string): string {
  return text
    .replace(/[^\p{L}\p{N}\s.,:;'&%+()!?-]/gu, " ")
    .replace(/\s+/g, " ")
    .trim();
}

/** The words a control shows: its text not hidden from the eye, or its
 *  label's; none for an icon-only button. */
function shownWords(control: Element): string {
  let text: string;
  if (control instanceof HTMLInputElement) {
    text = control.type === "checkbox" ? (control.closest("label")?.textContent ?? "") : control.placeholder;
  } else {
    const copy = control.cloneNode(true) as Element;
    copy.querySelectorAll(".sr-only").forEach((e) => e.remove());
    text = copy.textContent ?? "";
  }
  return words(text);
}

/** Each control whose name lacks what it shows, as "shown" named "name". */
function mismatches(): string[] {
  const names = new Map<Element, string>();
  for (const role of ROLES) {
    screen.queryAllByRole(role, {
      name: (name, element) => {
        names.set(element, name);
        return true;
      },
    });
  }
  expect(names.size).toBeGreaterThan(2);
  const found: string[] = [];
  for (const [control, name] of names) {
    // The status button shows a readout, not a label: its name says what it
    // opens, and the readout is its description.
    if (control.matches(".bar-stat")) continue;
    const shown = shownWords(control);
    if (!/[\p{L}\p{N}]/u.test(shown)) continue;
    if (!words(name).toLowerCase().includes(shown.toLowerCase())) found.push(`${JSON.stringify(shown)} named ${JSON.stringify(name)}`);
  }
  return found;
}

const soon = Date.now() + 900_000;
const docked = gameState({ location: { type: "destination", name: "Ceres", shopId: 4 }, cooldowns: { gas: soon, booster: null } });
const routes = {
  "GET /desktop/destinations": {
    json: {
      destinations: [{ id: 11, name: "Vesta", tier_seconds: { tier_1: 60, tier_2: 30 }, standard_gold_cost: 5000 }],
      eligibility: { tier_2_light_speed: false, tier_3_item_owned: true, tier_4_item_consumed: false },
    },
  },
  "GET /desktop/shop/4": {
    json: {
      id: 4,
      name: "Ceres Exchange",
      buyItems: [{ id: 1, item_name: "Fuel Cell", sell_price: 250, stock_qty: 3 }],
      sellItems: [{ id: 9, item_name: "Ore", buy_price: 40 }],
    },
  },
  "GET /desktop/events?page=1": {
    json: { events: [{ id: 1, description: 'Read the <a href="https://nebulark.example/guide">guide</a>', date_added: Date.now(), read: false }] },
  },
  "GET /desktop/alarms": {
    json: [{ id: 5, key: "gas", label: "Gas Cooldown", fireAt: soon, endsAtMs: soon, leadMinutes: 5, mode: "native", createdAt: 0 }],
  },
};

afterEach(() => alarmScheduler.state.set({ ringing: null, queued: 0, muted: false, error: null }));

describe("accessible names hold the shown text", () => {
  const page: Partial<PageState> = {
    session: true,
    gameState: docked,
    unreadCount: 120,
    updateOffer: { rid: 1, version: "0.3.0", notes: null },
    errorBanner: "Request failed (500)",
  };

  it.each([
    ["the bar", null, null],
    ["the status panel", "Pilot & ship status", null],
    ["the wallet", "Wallet", null],
    ["the fly panel's dock view", "Fly", "Return to home station"],
    ["the station shop", "Station shop", "Fuel Cell"],
    ["the events", "Events", "guide"],
    ["the alarms, with a lead-time menu open", "Alarms & cooldowns", "Active alarms"],
    ["the menu", "Update 0.3.0 available", "Install & restart"],
  ])("%s", async (_view, button, shows) => {
    alarmScheduler.state.set({ muted: true });
    const { user } = await renderView(<App />, { page, routes });
    if (button) await user.click(screen.getByTitle((title) => title === button || title.startsWith(`${button} `)));
    if (shows) await screen.findAllByText(shows);
    if (button?.startsWith("Alarms")) await user.click(screen.getByRole("button", { name: "Set an alarm for this timer" }));
    expect(mismatches()).toEqual([]);
  });

  it("the fly panel's list, with locked and unaffordable choices", async () => {
    const { user } = await renderView(<App />, { page: { ...page, gameState: gameState({ gold: 10 }) }, routes });
    await user.click(screen.getByRole("button", { name: "Fly" }));
    await screen.findByText("Vesta");
    expect(mismatches()).toEqual([]);
    expect(screen.getByRole("button", { name: "T2, speed tier" }).textContent).toBe("🔒T2");
  });

  it("the login view and the ringer", async () => {
    alarmScheduler.state.set({ ringing: { id: 1, key: "gas", label: "Gas Cooldown", fireAt: 0, endsAtMs: 0, leadMinutes: 0, mode: "native", createdAt: 0 }, queued: 2 });
    await renderView(<App />, { token: false });
    act(() => pageStore.set({ session: false }));
    expect(mismatches()).toEqual([]);
  });
});
