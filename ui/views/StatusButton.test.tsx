import { describe, expect, it } from "vitest";
import { statusLine } from "./StatusButton";
import { gameState } from "./testing";

const flying = gameState({ flight: { arriveAt: 0, direction: "out", destinationName: "Ceres" } });

// The bar is as wide as the widest of these, for as long as the state lasts:
// the countdown must never outgrow them on its way down.
describe("the widest status head", () => {
  it.each<[string, number, string[]]>([
    ["hours, which turn into wider minutes and seconds", 3 * 3600 + 300, ["0h 00m → C…", "00m 00s → C…"]],
    ["ten hours and more", 12 * 3600, ["00h 00m → C…", "00m 00s → C…"]],
    ["minutes, which only lose digits", 9 * 60 + 5, ["0m 00s → C…"]],
    ["seconds", 45, ["00s → C…"]],
  ])("counting down %s", (_case, seconds, widest) => {
    expect(statusLine(flying, seconds).widest).toEqual(widest);
  });

  it.each<[string, Parameters<typeof gameState>[0], string[]]>([
    ["the status and the location's first letter", { status: "Cryo Detention" }, ["Cryo Detention · H…"]],
    ["the status alone without a location", { location: { type: "home", name: null, shopId: null } }, ["Idle · "]],
  ])("outside a flight holds %s", (_case, overrides, widest) => {
    expect(statusLine(gameState(overrides), null).widest).toEqual(widest);
  });
});
