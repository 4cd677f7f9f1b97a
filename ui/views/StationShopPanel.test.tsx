import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { GameState, Shop } from "../core";
import { StationShopPanel, maxBuyQuantity, typedQuantity } from "./StationShopPanel";
import { bodyOf, gameState, heldRoute, renderView } from "./testing";

const docked = (over: Partial<GameState> = {}) =>
  gameState({ location: { type: "destination", name: "Ceres", shopId: 4 }, ...over });

const shop: Shop = {
  id: 4,
  name: "Ceres Exchange",
  buyItems: [
    { id: 1, item_name: "Fuel Cell", sell_price: 250, stock_qty: 3 },
    { id: 2, item_name: "Free Map", sell_price: null, stock_qty: null },
  ],
  sellItems: [{ id: 9, item_name: "Ore", buy_price: 40 }],
};

function row(name: string) {
  return screen.getByText(name).closest(".row-card") as HTMLElement;
}

function priceLine(row: HTMLElement) {
  return row.querySelector(".row-main .muted.small")!.textContent;
}

/** Disabled, or unavailable while kept in the tab order. */
function unavailable(control: HTMLInputElement | HTMLButtonElement) {
  return control.disabled || control.getAttribute("aria-disabled") === "true";
}

function controls(name: string) {
  const r = row(name);
  return {
    row: r,
    qty: within(r).getByRole("spinbutton") as HTMLInputElement,
    max: within(r).getByRole("button", { name: "Max" }) as HTMLButtonElement,
    buy: within(r).getByRole("button", { name: `Buy ${name}` }) as HTMLButtonElement,
  };
}

async function renderShop(state: GameState, routes = {}) {
  return renderView(<StationShopPanel state={state} onChanged={() => void 0} />, {
    routes: { "GET /desktop/shop/4": { json: shop }, ...routes },
  });
}

describe("maxBuyQuantity", () => {
  it.each<[string, number, number, number | null, number | null, number]>([
    ["gold, stock and cargo", 1000, 250, 3, 10, 3],
    ["gold only", 1000, 300, null, null, 3],
    ["hold full", 1000, 250, 3, 0, 0],
    ["gold below price", 100, 250, 3, 10, 0],
    ["free item, no limits", 0, 0, null, null, 1],
    ["free item, stock", 0, 0, 7, null, 7],
    ["free item, cargo", 0, 0, null, 4, 4],
  ])("%s", (_n, gold, price, stock, cargo, limit) => {
    expect(maxBuyQuantity(gold, price, stock, cargo)).toBe(limit);
  });

  it.each([
    ["0", 10, 1],
    ["-4", 10, 1],
    ["", 10, 1],
    ["abc", 10, 1],
    ["7.9", 10, 7],
    ["50", 10, 10],
    ["3", 0, 1],
  ])("typing %s with limit %i stores %i", (text, limit, stored) => {
    expect(typedQuantity(text, limit)).toBe(stored);
  });
});

describe("buy rows", () => {
  it("limits to stock and shows the total; Max and typing store the right quantity", async () => {
    await renderShop(docked({ gold: 1000, ship: { cargoUsed: 0, cargoMax: 10 } }));
    await screen.findByText("Fuel Cell");
    const fuel = controls("Fuel Cell");
    expect(fuel.qty.value).toBe("1");
    expect(priceLine(fuel.row)).toBe("250 gold · stock 3");
    fireEvent.click(fuel.max);
    expect(fuel.qty.value).toBe("3");
    expect(priceLine(fuel.row)).toBe("250 gold · stock 3 · 750 total");
    fireEvent.change(fuel.qty, { target: { value: "0" } });
    expect(fuel.qty.value).toBe("1");
    expect(within(fuel.row).queryByText(/total/)).toBeNull();
    fireEvent.change(fuel.qty, { target: { value: "2.9" } });
    expect(fuel.qty.value).toBe("2");
    fireEvent.change(fuel.qty, { target: { value: "50" } });
    expect(fuel.qty.value).toBe("3");
  });

  it("offers a free item without stock or cargo figures one at a time", async () => {
    await renderShop(docked({ ship: { cargoUsed: null, cargoMax: null } }));
    await screen.findByText("Free Map");
    const map = controls("Free Map");
    expect([map.qty.value, map.max.disabled, map.buy.disabled]).toEqual(["1", true, false]);
    expect(document.querySelector(".cargo-tag")).toBeNull();
  });

  it("lowers a chosen quantity on the next drawing when the limit drops", async () => {
    const bigShop = { ...shop, buyItems: [{ id: 1, item_name: "Fuel Cell", sell_price: 100, stock_qty: null }] };
    const { rerender } = await renderShop(docked({ gold: 1000, ship: { cargoMax: null } }), {
      "GET /desktop/shop/4": { json: bigShop },
    });
    await screen.findByText("Fuel Cell");
    fireEvent.change(controls("Fuel Cell").qty, { target: { value: "8" } });
    expect(controls("Fuel Cell").qty.value).toBe("8");
    rerender(<StationShopPanel state={docked({ gold: 500, ship: { cargoMax: null } })} onChanged={() => void 0} />);
    expect(controls("Fuel Cell").qty.value).toBe("5");
  });

  it.each<[string, Partial<GameState>, string]>([
    ["hold full", { gold: 1000, ship: { cargoUsed: 10, cargoMax: 10 } }, "Cargo hold full"],
    ["not enough gold", { gold: 100, ship: { cargoUsed: 0, cargoMax: 10 } }, "Not enough gold"],
    ["not enough gold, hold full", { gold: 100, ship: { cargoUsed: 12, cargoMax: 10 } }, "Not enough gold"],
  ])("%s disables every control", async (_n, over, title) => {
    const { host } = await renderShop(docked(over));
    await screen.findByText("Fuel Cell");
    const fuel = controls("Fuel Cell");
    expect([fuel.qty, fuel.max, fuel.buy].map(unavailable)).toEqual([true, true, true]);
    // "Buy" stays reachable and says why it cannot be pressed.
    expect(fuel.buy.disabled).toBe(false);
    expect(screen.getByRole("button", { name: "Buy Fuel Cell", description: title })).toBe(fuel.buy);
    fireEvent.click(fuel.buy);
    expect(host.requests.some((r) => r.path.endsWith("/buy"))).toBe(false);
  });

  it("buys the shown quantity, reloads the shop, then refreshes", async () => {
    const held = heldRoute();
    const order: string[] = [];
    const { user, host } = await renderView(
      <StationShopPanel state={docked()} onChanged={() => order.push("refresh")} />,
      { routes: { "GET /desktop/shop/4": () => (order.push("shop"), { json: shop }), "POST /desktop/shop/4/buy": held.route } },
    );
    await screen.findByText("Fuel Cell");
    fireEvent.click(controls("Fuel Cell").max);
    await user.click(controls("Fuel Cell").buy);
    expect(within(row("Fuel Cell")).getByRole("button", { name: "Buy Fuel Cell, in progress", busy: true }).textContent).toBe("…");
    await act(async () => held.answer({ json: {} }));
    await screen.findByText("Fuel Cell");
    expect(bodyOf(host.requests.find((r) => r.path.endsWith("/buy"))!)).toEqual({ itemId: 1, quantity: 3 });
    expect(order).toEqual(["shop", "shop", "refresh"]);
    expect(controls("Fuel Cell").qty.value).toBe("3");
  });

  it("sells one unit, and a failed sale shows its message without reloading", async () => {
    let sale = { status: 200, json: {} as unknown };
    let refreshed = 0;
    const { user, host } = await renderView(<StationShopPanel state={docked()} onChanged={() => refreshed++} />, {
      routes: { "GET /desktop/shop/4": { json: shop }, "POST /desktop/shop/4/sell": () => sale },
    });
    await user.click(await screen.findByRole("button", { name: "Sell Ore" }));
    await screen.findByText("Ore");
    expect(bodyOf(host.requests.find((r) => r.path.endsWith("/sell"))!)).toEqual({ itemId: 9, quantity: 1 });
    expect(refreshed).toBe(1);

    sale = { status: 409, json: { message: "Nothing to sell" } };
    await user.click(screen.getByRole("button", { name: "Sell Ore" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Nothing to sell");
    expect(host.requests.filter((r) => r.path === "/desktop/shop/4")).toHaveLength(2);
    expect(refreshed).toBe(1);
  });
});

describe("following the game state", () => {
  it("shows only the transit note during a flight", async () => {
    const { host } = await renderShop(docked({ flight: { arriveAt: Date.now() + 60_000, direction: "return" } }));
    expect(screen.getByText("In transit — dock at a station to trade.")).toBeTruthy();
    expect(host.requests).toHaveLength(0);
  });

  it("docked without a shop id shows only the head with the cargo figure", async () => {
    const { host } = await renderShop(
      docked({ location: { type: "destination", name: "Ceres", shopId: null }, ship: { cargoUsed: 1234, cargoMax: 5000 } }),
    );
    expect(document.querySelector(".shop-head")!.textContent).toBe("Station📦 1,234/5,000");
    expect(screen.queryByRole("button")).toBeNull();
    expect(host.requests).toHaveLength(0);
  });

  it("at home lists stations, opens one and goes back; a shop load failure reads Station", async () => {
    const stations = [
      { id: 4, name: "Ceres Exchange", description: "Ore and fuel" },
      { id: 5, name: "Broken Dock", description: "" },
    ];
    const { user } = await renderShop(gameState(), {
      "GET /desktop/shops": { json: stations },
      "GET /desktop/shop/5": { status: 500, json: {} },
    });
    expect(screen.getByText("Loading stations…")).toBeTruthy();
    await screen.findByText("Home base stations");
    expect(within(row("Broken Dock")).queryByText(/./, { selector: ".muted.small" })).toBeNull();

    await user.click(screen.getByRole("button", { name: "Open Ceres Exchange" }));
    expect(await screen.findByText("Fuel Cell")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "‹ Stations" }));
    await user.click(screen.getByRole("button", { name: "Open Broken Dock" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Request failed (500)");
    expect(document.querySelector(".shop-head .row-title")!.textContent).toBe("Station");
  });

  it("keeps a shop opened at a destination on show after flying home", async () => {
    const { rerender } = await renderShop(docked());
    await screen.findByText("Fuel Cell");
    expect(screen.queryByRole("button", { name: "‹ Stations" })).toBeNull();
    const onChanged = () => void 0;
    rerender(<StationShopPanel state={gameState({ flight: { arriveAt: Date.now() + 60_000, direction: "return" } })} onChanged={onChanged} />);
    expect(screen.getByText("In transit — dock at a station to trade.")).toBeTruthy();
    rerender(<StationShopPanel state={gameState()} onChanged={onChanged} />);
    expect(await screen.findByText("Fuel Cell")).toBeTruthy();
    expect(screen.getByRole("button", { name: "‹ Stations" })).toBeTruthy();
  });
});
