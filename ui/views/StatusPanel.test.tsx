import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { GameState } from "../core";
import { BarRow, StatBar } from "./StatBar";
import { StatusPanel } from "./StatusPanel";
import { WalletPanel } from "./WalletPanel";
import { gameState, renderView } from "./testing";

function barRow(label: string) {
  const row = screen.getByText(label, { selector: ".bar-label > span:first-child" }).closest(".bar-row")!;
  return {
    figures: row.querySelector(".bar-label .muted")!.textContent,
    width: (row.querySelector(".bar-fill") as HTMLElement).style.width,
  };
}

describe("StatBar and BarRow", () => {
  // The last column is what a screen reader says when Tab stops at the row.
  it.each<[string, number | null, number | null, number | null, string, string, string]>([
    ["refilling", 40, 100, 2, "40/100 · 30m 00s", "40%", "Hull 40 of 100, full in 30m 00s"],
    ["full", 100, 100, 2, "100/100", "100%", "Hull 100 of 100"],
    ["no rate", 40, 100, 0, "40/100", "40%", "Hull 40 of 100"],
    ["negative rate", 40, 100, -1, "40/100", "40%", "Hull 40 of 100"],
    ["above maximum", 130, 100, 5, "130/100", "100%", "Hull 130 of 100"],
    ["zero maximum", 0, 0, null, "0/0", "0%", "Hull 0 of 0"],
    ["missing value", null, 100, 1, "—/100", "0%", "Hull unknown of 100"],
  ])("%s", async (_n, cur, max, perMin, figures, width, spoken) => {
    await renderView(<StatBar label="Hull" cur={cur} max={max} perMin={perMin} />);
    expect(barRow("Hull")).toEqual({ figures, width });
    expect(screen.getByRole("listitem", { name: spoken }).tabIndex).toBe(0);
  });

  it("shows nothing after the figures for a full estimate", async () => {
    await renderView(<BarRow label="Shield" value={1} max={2} eta="full" />);
    expect(barRow("Shield").figures).toBe("1/2");
  });
});

describe("StatusPanel", () => {
  const render = (over: Partial<GameState>, arriveIn: number | null = null) =>
    renderView(<StatusPanel state={gameState(over)} arriveIn={arriveIn} />);

  it.each<[string, Partial<GameState>, number | null, string, string]>([
    ["at home", { status: "Idle" }, null, "status-pill tone-green", "Idle · Haven"],
    ["in repair", { status: "In Repair" }, null, "status-pill tone-amber", "In Repair · Haven"],
    ["outbound", { status: "Traveling", flight: { arriveAt: 1, direction: "out", destinationName: "Ceres" } }, 61, "status-pill tone-blue", "Traveling · to Ceres · 1m 01s"],
    ["returning", { status: "Traveling", flight: { arriveAt: 1, direction: "return" } }, 5, "status-pill tone-blue", "Traveling · returning · 5s"],
    ["flight without arrival", { status: "Cryo Detention", flight: { arriveAt: null as never, direction: "out" } }, null, "status-pill tone-cyan", "Cryo Detention · Haven"],
  ])("pill %s", async (_n, over, arriveIn, className, text) => {
    await render(over, arriveIn);
    const pill = document.querySelector(".status-pill")!;
    expect(pill.className).toBe(className);
    expect(pill.textContent).toBe(text);
    // Heard with its label, the parts as the eye sees them, without the dots.
    expect(screen.getByRole("listitem", { name: `Status: ${text.split(" · ").join(", ")}` })).toBe(pill);
  });

  it("shows the ship's bars, with a cargo row only while a capacity is known", async () => {
    await render({ ship: { name: null, cargoUsed: 3, cargoMax: 0 } });
    expect(document.querySelector(".ship-name")!.textContent).toBe("Ship");
    const labels = [...document.querySelectorAll(".bar-label > span:first-child")].map((s) => s.textContent);
    expect(labels).toEqual(["Hull", "Cargo", "Concentration", "Morale"]);
    expect(barRow("Cargo").width).toBe("0%");
  });

  it("hides the cargo row without a capacity", async () => {
    await render({ ship: { name: "Kestrel", cargoUsed: 3, cargoMax: null } });
    expect(screen.queryByText("Cargo")).toBeNull();
  });

  it.each<[string, { gas?: number | null; booster?: number | null } | null, string[]]>([
    ["none", null, []],
    ["gas past, booster 0", { gas: -60_000, booster: 0 }, []],
    ["both running", { gas: 125_500, booster: 30_500 }, ["Gas cooldown2m 05s", "Booster cooldown30s"]],
  ])("cooldown rows: %s", async (_n, offsets, rows) => {
    const now = Date.now();
    const at = (o: number | null | undefined) => (o ? now + o : o);
    await render({ cooldowns: offsets && { gas: at(offsets.gas), booster: at(offsets.booster) } });
    expect([...document.querySelectorAll(".cooldowns .curr-row")].map((r) => r.textContent)).toEqual(rows);
    expect(screen.queryAllByRole("listitem", { name: /cooldown/ }).map((r) => r.getAttribute("aria-label"))).toEqual(
      rows.map((r) => r.replace(/cooldown(.*)/, "cooldown, $1 left")),
    );
    expect(document.querySelector(".cooldowns") === null).toBe(rows.length === 0);
  });
});

describe("WalletPanel", () => {
  it("lists the four currencies, gold in gold, missing amounts as a dash", async () => {
    await renderView(<WalletPanel state={gameState({ gold: 1234567, platinum: null, spice: 1234.5678, bonds: 0 })} />);
    const rows = [...document.querySelectorAll(".curr-row")].map((r) => r.textContent);
    expect(rows).toEqual(["Gold1,234,567", "Platinum—", "Spice1,234.568", "Bonds0"]);
    expect(screen.getAllByRole("listitem").map((r) => r.getAttribute("aria-label"))).toEqual([
      "Gold 1,234,567",
      "Platinum unknown",
      "Spice 1,234.568",
      "Bonds 0",
    ]);
    expect(screen.getByText("1,234,567").className).toBe("v gold");
  });
});
