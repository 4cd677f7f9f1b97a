// The backend's records as the page reads them. Field names are the backend's
// own (camel case and snake case mixed). "or null" fields may also be absent.

export type Id = number | string;

export interface Location {
  /** "destination" while docked at a destination station; anything else is home. */
  type: string;
  name?: string | null;
  shopId?: Id | null;
}

export interface Flight {
  /** ISO 8601 date-time (epoch ms accepted too). */
  arriveAt: string | number;
  /** "return" for the flight home; anything else is outbound. */
  direction: string;
  destinationName?: string | null;
}

export interface Ship {
  name?: string | null;
  cargoUsed?: number | null;
  cargoMax?: number | null;
}

export interface Stats {
  hull?: number | null;
  hullMax?: number | null;
  hullPerMin?: number | null;
  concentration?: number | null;
  concentrationMax?: number | null;
  concentrationPerMin?: number | null;
  morale?: number | null;
  moraleMax?: number | null;
  moralePerMin?: number | null;
}

export interface Cooldowns {
  /** End of the cooldown in epoch ms; null, 0 or past means not cooling down. */
  gas?: number | null;
  booster?: number | null;
}

export interface GameState {
  playerId?: Id | null;
  name: string;
  /** "Traveling", "In Repair", "Cryo Detention" or any other text. */
  status: string;
  /** Null only after a live gold update without a balance. */
  gold: number | null;
  platinum?: number | null;
  spice?: number | null;
  bonds?: number | null;
  location: Location;
  flight?: Flight | null;
  ship: Ship;
  stats: Stats;
  cooldowns?: Cooldowns | null;
}

export type TierKey = "tier_1" | "tier_2" | "tier_3" | "tier_4";

export interface Destination {
  id: Id;
  name: string;
  /** Null or absent for a tier whose time is unknown. */
  tier_seconds: Record<TierKey, number | null>;
  standard_gold_cost: number;
}

export interface SpeedEligibility {
  tier_2_light_speed: boolean;
  tier_2_upgrade_name?: string | null;
  tier_3_item_owned: boolean;
  tier_3_item_name?: string | null;
  tier_4_item_consumed: boolean;
  tier_4_item_name?: string | null;
}

export interface DestinationList {
  destinations: Destination[];
  /** Null allows all four tiers. */
  eligibility?: SpeedEligibility | null;
}

export interface Station {
  id: Id;
  name: string;
  description?: string | null;
}

export interface ShopBuyItem {
  id: Id;
  item_name: string;
  /** Gold per unit the player pays; 0 when null. */
  sell_price?: number | null;
  /** Null means unlimited. */
  stock_qty?: number | null;
}

export interface ShopSellItem {
  id: Id;
  item_name: string;
  /** Gold per unit the player receives; 0 when null. */
  buy_price?: number | null;
}

export interface Shop {
  id: Id;
  name?: string | null;
  buyItems: ShopBuyItem[];
  sellItems: ShopSellItem[];
}

export interface GameEvent {
  id: Id;
  /** HTML fragment written by the backend; sanitise before showing. */
  description: string;
  date_added: string | number;
  read: boolean;
}

export interface EventPage {
  events: GameEvent[];
}

export interface AlarmRecord {
  id: number;
  key: string;
  label: string;
  fireAt: number;
  endsAtMs: number;
  leadMinutes: number;
  mode: string;
  createdAt: number;
  /** Fields the backend adds travel back unchanged on a save. */
  [extra: string]: unknown;
}

export interface LoginResponse {
  token: string;
  [extra: string]: unknown;
}

/** One running timer an alarm can be set on. */
export interface TimerEntry {
  /** "gas", "booster" or "flight-" + arrival in epoch ms. */
  key: string;
  label: string;
  endsAtMs: number;
}

/** The panels that open under the bar, one at a time. */
export type PanelKey = "status" | "more" | "fly" | "events" | "station" | "alarms" | "menu";

/** An update the host has found; `rid` names the host-side record. */
export interface UpdateOffer {
  rid: number;
  version: string;
  notes: string | null;
}
