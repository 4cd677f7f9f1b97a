// The static world of the local game: destinations, stations, shops and items.

export const HOME = { type: "home", name: "Helios Home Base", shopId: null };

export const ITEMS = {
  1: { id: 1, name: "Fuel Cell", basePrice: 40 },
  2: { id: 2, name: "Repair Nanites", basePrice: 120 },
  3: { id: 3, name: "Light Speed Drive", basePrice: 2500, unlocks: "tier_2" },
  4: { id: 4, name: "Quantum Core", basePrice: 6000, unlocks: "tier_3" },
  5: { id: 5, name: "Warp Cell", basePrice: 900, unlocks: "tier_4", consumable: true },
  6: { id: 6, name: "Spice Crate", basePrice: 75 },
  7: { id: 7, name: "Ice Ore", basePrice: 30 },
  8: { id: 8, name: "Booster Pack", basePrice: 300, booster: true },
};

// Stock is per server run; null means unlimited.
export const SHOPS = {
  11: {
    id: 11, name: "Kepler Exchange",
    buy: [
      { itemId: 1, price: 35, stock: null },
      { itemId: 2, price: 110, stock: 12 },
      { itemId: 3, price: 2500, stock: 2 },
      { itemId: 8, price: 300, stock: 5 },
    ],
    sell: [{ itemId: 6, price: 95 }, { itemId: 7, price: 28 }, { itemId: 1, price: 20 }],
  },
  12: {
    id: 12, name: "Vega Bazaar",
    buy: [
      { itemId: 6, price: 70, stock: 40 },
      { itemId: 4, price: 6000, stock: 1 },
      { itemId: 5, price: 900, stock: 3 },
    ],
    sell: [{ itemId: 7, price: 45 }, { itemId: 2, price: 80 }],
  },
  21: {
    id: 21, name: "Helios Market",
    buy: [
      { itemId: 1, price: 30, stock: null },
      { itemId: 2, price: 100, stock: 20 },
      { itemId: 7, price: 25, stock: 30 },
    ],
    sell: [{ itemId: 6, price: 85 }, { itemId: 7, price: 20 }],
  },
  22: {
    id: 22, name: "Helios Shipyard",
    buy: [
      { itemId: 3, price: 2400, stock: 3 },
      { itemId: 4, price: 6500, stock: 1 },
      { itemId: 5, price: 850, stock: 4 },
      { itemId: 8, price: 280, stock: 6 },
    ],
    sell: [{ itemId: 2, price: 70 }],
  },
  13: {
    id: 13, name: "Oort Salvage Yard",
    buy: [
      { itemId: 7, price: 15, stock: 60 },
      { itemId: 5, price: 950, stock: 2 },
    ],
    sell: [{ itemId: 6, price: 120 }, { itemId: 1, price: 30 }, { itemId: 2, price: 100 }],
  },
};

// The stations at the home base, listed while the ship is home.
export const HOME_STATIONS = [
  { id: 21, name: "Helios Market", description: "Everyday supplies and ore." },
  { id: 22, name: "Helios Shipyard", description: "Drives, cores and warp cells." },
];

export const DESTINATIONS = [
  {
    id: 1, name: "Kepler Station", description: "A busy trade hub in the inner belt.", shopId: 11,
    tier_seconds: { tier_1: 600, tier_2: 300, tier_3: 150, tier_4: 45 }, standard_gold_cost: 50,
  },
  {
    id: 2, name: "Vega Outpost", description: "Spice traders and rare parts.", shopId: 12,
    tier_seconds: { tier_1: 1800, tier_2: 900, tier_3: 420, tier_4: 120 }, standard_gold_cost: 150,
  },
  {
    id: 3, name: "Oort Drift", description: null, shopId: 13,
    tier_seconds: { tier_1: 3600, tier_2: 1800, tier_3: 900, tier_4: 240 }, standard_gold_cost: 400,
  },
];

export function destinationById(id) {
  return DESTINATIONS.find((d) => String(d.id) === String(id)) ?? null;
}

export function destinationByShop(shopId) {
  return DESTINATIONS.find((d) => String(d.shopId) === String(shopId)) ?? null;
}
