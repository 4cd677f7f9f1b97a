import { act, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { GameState, SpeedEligibility } from "../core";
import { FlyPanel, tierLockReason } from "./FlyPanel";
import { bodyOf, gameState, heldRoute, renderView } from "./testing";

const destinations = [
  { id: 11, name: "Ceres", tier_seconds: { tier_1: 600, tier_2: 300, tier_3: 61, tier_4: 30 }, standard_gold_cost: 1000 },
  { id: 12, name: "Vesta", tier_seconds: { tier_1: 7200, tier_2: 3600, tier_4: 10 }, standard_gold_cost: 1001 },
];

const eligibility: SpeedEligibility = {
  tier_2_light_speed: false,
  tier_2_upgrade_name: null,
  tier_3_item_owned: true,
  tier_3_item_name: "Warp Coil",
  tier_4_item_consumed: false,
  tier_4_item_name: "Nova Fuel",
};

const listRoute = (elig: SpeedEligibility | null = null) => ({ json: { destinations, eligibility: elig } });

function row(name: string) {
  return screen.getByText(name).closest(".row-card") as HTMLElement;
}

/** The flight time and cost line of a destination's row, as seen. */
function line(name: string) {
  return row(name).querySelector(".muted.small")!.textContent;
}

async function renderFly(state: GameState, routes = {}) {
  const view = await renderView(<FlyPanel state={state} onChanged={() => void 0} />, {
    routes: { "GET /desktop/destinations": listRoute(), ...routes },
  });
  return view;
}

describe("tier locks", () => {
  it.each<[string, SpeedEligibility | null, number, string | null]>([
    ["no record", null, 4, null],
    ["tier 1", eligibility, 1, null],
    ["tier 2 unnamed", eligibility, 2, "Requires a light-speed drive"],
    ["tier 2 named", { ...eligibility, tier_2_upgrade_name: "Photon Drive" }, 2, "Requires Photon Drive"],
    ["tier 3 owned", eligibility, 3, null],
    ["tier 3 absent name", { ...eligibility, tier_3_item_owned: false, tier_3_item_name: undefined }, 3, "Requires a speed item"],
    ["tier 4 named", eligibility, 4, "Requires Nova Fuel"],
    ["tier 4 unnamed", { ...eligibility, tier_4_item_name: null }, 4, "Requires a consumable speed item"],
  ])("%s", (_n, elig, tier, reason) => {
    expect(tierLockReason(elig, tier)).toBe(reason);
  });

  it("shows locked chips unavailable with the reason yet reachable, and open chips selectable", async () => {
    const { user } = await renderFly(gameState(), { "GET /desktop/destinations": listRoute(eligibility) });
    const locked = await screen.findByTitle("Requires a light-speed drive");
    expect(locked.textContent).toBe("🔒T2");
    expect(locked.className).toBe("chip locked");
    expect(locked.getAttribute("aria-disabled")).toBe("true");
    expect(screen.getByRole("button", { name: "T2, speed tier", description: "Requires a light-speed drive" })).toBe(locked);
    // Reachable from the keyboard, and pressing it chooses nothing.
    screen.getByTitle("Speed tier 1").focus();
    await user.tab();
    expect(document.activeElement).toBe(locked);
    await user.keyboard("{Enter}");
    expect(locked.getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByTitle("Speed tier 1").className).toBe("chip on");

    expect(line("Ceres")).toBe("10m 00s · 1,000 gold");
    await user.click(screen.getByTitle("Speed tier 3"));
    expect(screen.getByTitle("Speed tier 3").className).toBe("chip on");
    expect(line("Ceres")).toBe("1m 01s · 1,000 gold");
    // Vesta has no tier_3 entry; its cost never changes with the tier.
    expect(line("Vesta")).toBe("time unknown · 1,001 gold");
  });
});

describe("list view", () => {
  it("enables Fly at exactly the cost and departs with the chosen tier", async () => {
    const held = heldRoute();
    let changed = 0;
    const { user, host } = await renderView(<FlyPanel state={gameState({ gold: 1000 })} onChanged={() => changed++} />, {
      routes: { "GET /desktop/destinations": listRoute(), "POST /desktop/depart": held.route },
    });
    const ceres = await screen.findByRole("button", { name: "Fly to Ceres" });
    const vesta = screen.getByRole("button", { name: "Fly to Vesta" });
    expect((ceres as HTMLButtonElement).disabled).toBe(false);
    expect(ceres.title).toBe("");
    // Too dear: unavailable, yet reachable by Tab, and pressing it sends nothing.
    expect((vesta as HTMLButtonElement).disabled).toBe(false);
    expect(vesta.getAttribute("aria-disabled")).toBe("true");
    expect(screen.getByRole("button", { name: "Fly to Vesta", description: "Not enough gold" })).toBe(vesta);
    await user.click(vesta);
    expect(host.requests.some((r) => r.path === "/desktop/depart")).toBe(false);

    await user.click(screen.getByTitle("Speed tier 2"));
    await user.click(ceres);
    expect(ceres.textContent).toBe("…");
    expect((ceres as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole("button", { name: "Fly to Ceres, in progress", busy: true })).toBe(ceres);
    expect(vesta.textContent).toBe("Fly");
    await act(async () => held.answer({ json: {} }));
    expect(ceres.textContent).toBe("Fly");
    expect(bodyOf(host.requests.at(-1)!)).toEqual({ destinationId: 11, speedTier: 2 });
    expect(changed).toBe(1);
  });

  it("shows a failed departure in the panel and clears it on the next action", async () => {
    let answer: { status: number; json: unknown } = { status: 500, json: { message: "Engine offline" } };
    const { user } = await renderFly(gameState(), { "POST /desktop/depart": () => answer });
    await user.click(await screen.findByRole("button", { name: "Fly to Ceres" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Engine offline");
    answer = { status: 200, json: {} };
    await user.click(screen.getByRole("button", { name: "Fly to Ceres" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the tier row and a note for an empty list", async () => {
    await renderFly(gameState(), { "GET /desktop/destinations": { json: { destinations: [], eligibility: null } } });
    expect(await screen.findByText("No destinations available.")).toBeTruthy();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["T1", "T2", "T3", "T4"]);
  });

  it("shows the load failure when the list cannot be loaded", async () => {
    await renderFly(gameState(), { "GET /desktop/destinations": { status: 503, json: {} } });
    expect(screen.getByText("Loading destinations…")).toBeTruthy();
    expect((await screen.findByRole("alert")).textContent).toBe("Request failed (503)");
  });
});

describe("travel and dock views", () => {
  it.each([
    ["outbound", "out", "Ceres", "In transit to Ceres"],
    ["unnamed outbound", "out", null, "In transit to your destination"],
    ["return", "return", "Ceres", "Returning to home station"],
  ])("%s flight shows the countdown", async (_n, direction, destinationName, label) => {
    await renderFly(gameState({ flight: { arriveAt: Date.now() + 90_500, direction, destinationName } }));
    expect(document.querySelector(".travel-label")!.textContent).toBe(label);
    expect(document.querySelector(".travel-clock")!.textContent).toBe("1m 30s");
    expect(screen.getByText("arrival countdown")).toBeTruthy();
  });

  it("falls back to the dock or list view for a flight without an arrival time", async () => {
    const flight = { arriveAt: null as never, direction: "out", destinationName: "Ceres" };
    await renderFly(gameState({ flight, location: { type: "destination", name: "Ceres" } }));
    expect(screen.getByText("Docked at Ceres")).toBeTruthy();
  });

  it("returns home from the dock, busy while the request runs, and shows a failure", async () => {
    const held = heldRoute();
    const { user } = await renderFly(gameState({ location: { type: "destination", name: "Ceres", shopId: 4 } }), {
      "POST /desktop/return": held.route,
    });
    expect(screen.getByText("Browse the station shop, then head home.")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Return to home station" }));
    const busy = screen.getByRole("button", { name: "Departing…" }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    await act(async () => held.fail());
    expect((await screen.findByRole("alert")).textContent).toBe("Action failed");
    expect((screen.getByRole("button", { name: "Return to home station" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
