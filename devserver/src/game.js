// The game rules of the local server: players, device tokens, flights, trade,
// events, alarms, stats that refill and cooldowns. State lives in memory.

import { randomBytes, randomInt } from "node:crypto";
import { DESTINATIONS, HOME, HOME_STATIONS, ITEMS, SHOPS, destinationById } from "./world.js";

export class HttpError extends Error {
  constructor(status, message) {
    super(Array.isArray(message) ? message.join(", ") : message);
    this.status = status;
    this.body = { message };
  }
}

const bad = (message) => new HttpError(422, message);
const conflict = (message) => new HttpError(409, message);

const STAT_NAMES = ["hull", "concentration", "morale"];
const EVENTS_PER_PAGE = 20;

export class Game {
  /**
   * @param {object} options
   * @param {number} [options.timeScale] multiplies every game duration (flights,
   *   cooldowns, repairs); 0.01 makes a 10-minute flight 6 s.
   * @param {() => number} [options.now]
   * @param {(playerId: number, event: string, payload: object) => void} [options.push]
   */
  constructor({ timeScale = 1, now = () => Date.now(), push = () => {} } = {}) {
    this.timeScale = timeScale;
    this.now = now;
    this.push = push;
    this.companionCode = makeCompanionCode();
    this.players = new Map(); // id -> player
    this.playersByEmail = new Map();
    this.tokens = new Map(); // token -> player id
    this.stock = new Map(); // "shop:item" -> remaining units (null = unlimited)
    this.nextPlayerId = 1001;
    this.nextEventId = 1;
  }

  scaled(seconds) {
    return Math.max(1, Math.round(seconds * this.timeScale * 1000));
  }

  // ---- accounts ---------------------------------------------------------

  login(body) {
    const email = typeof body?.email === "string" ? body.email.trim().toLowerCase() : "";
    const code = typeof body?.code === "string" ? body.code.trim() : "";
    const problems = [];
    if (!/^[^\s@]+@[^\s@]+$/.test(email)) problems.push("email must be a valid e-mail address");
    if (!code) problems.push("code must not be empty");
    if (problems.length) throw bad(problems);
    if (code.toUpperCase() !== this.companionCode) {
      throw new HttpError(403, "Invalid Companion Code — generate a new one on the settings page");
    }
    let player = this.playersByEmail.get(email);
    if (!player) player = this.createPlayer(email);
    const token = randomBytes(24).toString("base64url");
    this.tokens.set(token, player.id);
    return { token, playerId: player.id };
  }

  playerForToken(token) {
    const id = this.tokens.get(token);
    return id === undefined ? null : this.players.get(id);
  }

  /** Revokes every device token (of one e-mail address, or all). */
  revokeTokens(email) {
    let count = 0;
    for (const [token, id] of this.tokens) {
      if (!email || this.players.get(id)?.email === email.trim().toLowerCase()) {
        this.tokens.delete(token);
        count++;
      }
    }
    return count;
  }

  newCompanionCode() {
    this.companionCode = makeCompanionCode();
    return this.companionCode;
  }

  createPlayer(email) {
    const now = this.now();
    const id = this.nextPlayerId++;
    const name = email.split("@")[0].replace(/[^a-z0-9]+/gi, " ").trim() || "Pilot";
    const player = {
      id,
      email,
      name: name.charAt(0).toUpperCase() + name.slice(1),
      status: "Idle",
      gold: 1200,
      platinum: 3,
      spice: 0,
      bonds: null,
      location: { ...HOME },
      flight: null,
      ship: { name: "Starling", cargoMax: 20 },
      inventory: new Map([[1, 4]]),
      stats: {
        hull: { value: 82, max: 100, perMin: 2 },
        concentration: { value: 40, max: 60, perMin: 1.5 },
        morale: { value: 55, max: 100, perMin: 0 },
      },
      statsAt: now,
      cooldowns: { gas: null, booster: null },
      repairUntil: null,
      events: [],
      nextEventAt: now + 120000,
      alarms: new Map(),
    };
    this.players.set(id, player);
    this.playersByEmail.set(email, player);
    this.addEvent(player, `Welcome aboard, ${escapeHtml(player.name)}! Read the <a href="https://nebulark.example/guide" target="_blank">pilot's guide</a> to get started.`, false);
    return player;
  }

  // ---- time -------------------------------------------------------------

  /** Brings one player up to now: refills, arrivals, repairs, new events. */
  settle(player) {
    const now = this.now();
    const minutes = (now - player.statsAt) / 60000;
    if (minutes > 0) {
      for (const key of STAT_NAMES) {
        const s = player.stats[key];
        s.value = Math.min(s.max, s.value + s.perMin * minutes);
      }
      player.statsAt = now;
    }
    if (player.flight && now >= player.flight.arriveAt) this.arrive(player);
    if (player.status === "In Repair" && player.repairUntil !== null && now >= player.repairUntil) {
      player.repairUntil = null;
      this.setStatus(player, player.location.type === "destination" ? "Docked" : "Idle");
    }
    if (now >= player.nextEventAt) {
      // News comes every few minutes of real time, whatever the time scale.
      player.nextEventAt = now + (120 + randomInt(0, 120)) * 1000;
      const d = DESTINATIONS[randomInt(0, DESTINATIONS.length)];
      this.addEvent(player, `Market report: prices are moving at <b>${escapeHtml(d.name)}</b>. <a href="https://nebulark.example/markets/${d.id}" target="_blank">See the market</a>.`);
    }
  }

  settleAll() {
    for (const player of this.players.values()) this.settle(player);
  }

  arrive(player) {
    const flight = player.flight;
    player.flight = null;
    if (flight.direction === "return") {
      player.location = { ...HOME };
    } else {
      const dest = destinationById(flight.destinationId);
      player.location = { type: "destination", name: dest.name, shopId: dest.shopId };
    }
    player.stats.hull.value = Math.max(0, player.stats.hull.value - 12);
    player.stats.concentration.value = Math.max(0, player.stats.concentration.value - 10);
    this.addEvent(player, `Arrived at <b>${escapeHtml(player.location.name)}</b>.`);
    if (player.stats.hull.value < 30) {
      player.repairUntil = this.now() + this.scaled(300);
      this.setStatus(player, "In Repair");
    } else {
      this.setStatus(player, player.location.type === "destination" ? "Docked" : "Idle");
    }
  }

  setStatus(player, status) {
    if (player.status === status) return;
    player.status = status;
    this.push(player.id, "player_status_changed", { status });
  }

  // ---- records ------------------------------------------------------------

  state(player) {
    this.settle(player);
    const cargoUsed = this.cargoUsed(player);
    const stats = {};
    for (const key of STAT_NAMES) {
      const s = player.stats[key];
      stats[key] = Math.floor(s.value);
      stats[`${key}Max`] = s.max;
      stats[`${key}PerMin`] = s.perMin;
    }
    const now = this.now();
    const live = (t) => (t !== null && t > now ? t : null);
    return {
      playerId: player.id,
      name: player.name,
      status: player.status,
      gold: player.gold,
      platinum: player.platinum,
      spice: player.spice,
      bonds: player.bonds,
      location: { ...player.location },
      flight: player.flight
        ? {
            arriveAt: new Date(player.flight.arriveAt).toISOString(),
            direction: player.flight.direction,
            destinationName: player.flight.destinationName,
          }
        : null,
      ship: { name: player.ship.name, cargoUsed, cargoMax: player.ship.cargoMax },
      stats,
      cooldowns: { gas: live(player.cooldowns.gas), booster: live(player.cooldowns.booster) },
    };
  }

  destinations(player) {
    this.settle(player);
    return {
      destinations: DESTINATIONS.map(({ id, name, tier_seconds, standard_gold_cost }) => ({
        id,
        name,
        tier_seconds: Object.fromEntries(
          Object.entries(tier_seconds).map(([k, v]) => [k, Math.max(1, Math.round(v * this.timeScale))]),
        ),
        standard_gold_cost,
      })),
      eligibility: this.eligibility(player),
    };
  }

  eligibility(player) {
    return {
      tier_2_light_speed: this.owns(player, 3),
      tier_2_upgrade_name: ITEMS[3].name,
      tier_3_item_owned: this.owns(player, 4),
      tier_3_item_name: ITEMS[4].name,
      tier_4_item_consumed: this.owns(player, 5),
      tier_4_item_name: ITEMS[5].name,
    };
  }

  // ---- actions ------------------------------------------------------------

  depart(player, body) {
    this.settle(player);
    const dest = destinationById(body?.destinationId);
    const tier = body?.speedTier ?? 1;
    if (!dest) throw bad("destinationId does not name a destination");
    if (!Number.isInteger(tier) || tier < 1 || tier > 4) throw bad("speedTier must be an integer from 1 to 4");
    this.assertCanFly(player);
    if (player.location.type === "destination" && player.location.name === dest.name) {
      throw conflict(`You are already docked at ${dest.name}`);
    }
    const elig = this.eligibility(player);
    const allowed = [true, elig.tier_2_light_speed, elig.tier_3_item_owned, elig.tier_4_item_consumed];
    if (!allowed[tier - 1]) throw new HttpError(403, `Speed tier ${tier} is locked`);
    if (player.gold < dest.standard_gold_cost) throw new HttpError(402, "Not enough gold for this flight");
    if (tier === 4) this.take(player, 5, 1);
    this.changeGold(player, -dest.standard_gold_cost);
    const now = this.now();
    player.flight = {
      arriveAt: now + this.scaled(dest.tier_seconds[`tier_${tier}`]),
      direction: "outbound",
      destinationId: dest.id,
      destinationName: dest.name,
    };
    player.cooldowns.gas = now + this.scaled(900);
    this.setStatus(player, "Traveling");
    return { ok: true, arriveAt: new Date(player.flight.arriveAt).toISOString() };
  }

  returnHome(player) {
    this.settle(player);
    this.assertCanFly(player);
    if (player.location.type !== "destination") throw conflict("You are already at the home base");
    const dest = DESTINATIONS.find((d) => d.name === player.location.name);
    player.flight = {
      arriveAt: this.now() + this.scaled(dest ? dest.tier_seconds.tier_1 / 2 : 300),
      direction: "return",
      destinationId: null,
      destinationName: HOME.name,
    };
    this.setStatus(player, "Traveling");
    return { ok: true };
  }

  assertCanFly(player) {
    if (player.flight) throw conflict("The ship is already in flight");
    if (player.status === "In Repair") throw conflict("The ship is in repair");
    if (player.status === "Cryo Detention") throw conflict("The pilot is in cryo detention");
  }

  shops(player) {
    this.settle(player);
    return HOME_STATIONS.map((s) => ({ ...s }));
  }

  shop(player, shopId) {
    this.settle(player);
    const shop = SHOPS[shopId];
    if (!shop) throw new HttpError(404, "No such shop");
    return {
      id: shop.id,
      name: shop.name,
      buyItems: shop.buy.map((b) => ({
        id: b.itemId,
        item_name: ITEMS[b.itemId].name,
        sell_price: b.price,
        stock_qty: this.stockOf(shop.id, b),
      })),
      sellItems: shop.sell
        .filter((s) => this.owns(player, s.itemId))
        .map((s) => ({ id: s.itemId, item_name: ITEMS[s.itemId].name, buy_price: s.price })),
    };
  }

  buy(player, shopId, body) {
    this.settle(player);
    const { shop, quantity, itemId } = this.tradeInput(player, shopId, body);
    const entry = shop.buy.find((b) => String(b.itemId) === String(itemId));
    if (!entry) throw bad("itemId is not sold here");
    const stock = this.stockOf(shop.id, entry);
    if (stock !== null && stock < quantity) throw conflict(`Only ${stock} in stock`);
    const item = ITEMS[entry.itemId];
    if (isCargo(item) && player.ship.cargoMax !== null && this.cargoUsed(player) + quantity > player.ship.cargoMax) {
      throw conflict("Not enough free cargo space");
    }
    const cost = entry.price * quantity;
    if (player.gold < cost) throw new HttpError(402, "Not enough gold");
    if (stock !== null) this.stock.set(`${shop.id}:${entry.itemId}`, stock - quantity);
    this.changeGold(player, -cost);
    if (item.booster) {
      player.cooldowns.booster = this.now() + this.scaled(1800);
      player.stats.morale.value = Math.min(player.stats.morale.max, player.stats.morale.value + 20 * quantity);
    } else {
      player.inventory.set(item.id, (player.inventory.get(item.id) ?? 0) + quantity);
    }
    return { ok: true, gold: player.gold };
  }

  sell(player, shopId, body) {
    this.settle(player);
    const { shop, quantity, itemId } = this.tradeInput(player, shopId, body);
    const entry = shop.sell.find((s) => String(s.itemId) === String(itemId));
    if (!entry) throw bad("itemId is not bought here");
    if ((player.inventory.get(entry.itemId) ?? 0) < quantity) throw conflict("You do not have that many");
    this.take(player, entry.itemId, quantity);
    this.changeGold(player, entry.price * quantity);
    return { ok: true, gold: player.gold };
  }

  tradeInput(player, shopId, body) {
    const shop = SHOPS[shopId];
    if (!shop) throw new HttpError(404, "No such shop");
    const quantity = body?.quantity ?? 1;
    const problems = [];
    if (body?.itemId === undefined || body?.itemId === null) problems.push("itemId is required");
    if (!Number.isInteger(quantity) || quantity < 1 || quantity > 10000) problems.push("quantity must be a positive integer");
    if (problems.length) throw bad(problems);
    if (player.flight) throw conflict("In transit — dock at a station to trade");
    const here =
      player.location.type === "destination"
        ? String(player.location.shopId) === String(shop.id)
        : HOME_STATIONS.some((s) => String(s.id) === String(shop.id));
    if (!here) throw conflict("You must be docked at this station to trade");
    return { shop, quantity, itemId: body.itemId };
  }

  // ---- events and alarms -------------------------------------------------

  events(player, page) {
    this.settle(player);
    const p = Number.parseInt(page ?? "1", 10);
    if (!Number.isInteger(p) || p < 1) throw bad("page must be a positive integer");
    const sorted = [...player.events].reverse();
    const slice = sorted.slice((p - 1) * EVENTS_PER_PAGE, p * EVENTS_PER_PAGE);
    return { events: slice.map((e) => ({ ...e })), page: p, total: sorted.length };
  }

  markRead(player) {
    for (const e of player.events) e.read = true;
    this.push(player.id, "unread_events_count", { count: 0 });
    return { ok: true };
  }

  unread(player) {
    return player.events.filter((e) => !e.read).length;
  }

  addEvent(player, description, announce = true) {
    player.events.push({
      id: this.nextEventId++,
      description,
      date_added: new Date(this.now()).toISOString(),
      read: false,
    });
    if (player.events.length > 200) player.events.shift();
    if (announce) this.push(player.id, "unread_events_count", { count: this.unread(player) });
  }

  listAlarms(player) {
    return [...player.alarms.values()].sort((a, b) => a.fireAt - b.fireAt);
  }

  saveAlarm(player, body) {
    const problems = [];
    const isMs = (v) => Number.isFinite(v) && v >= 0;
    if (!Number.isInteger(body?.id) || body.id < 0 || body.id > 1999999999) problems.push("id must be an integer from 0 to 1999999999");
    if (typeof body?.key !== "string" || !body.key) problems.push("key must be a non-empty text");
    if (typeof body?.label !== "string") problems.push("label must be a text");
    if (!isMs(body?.fireAt)) problems.push("fireAt must be epoch milliseconds");
    if (!isMs(body?.endsAtMs)) problems.push("endsAtMs must be epoch milliseconds");
    if (![0, 1, 5].includes(body?.leadMinutes)) problems.push("leadMinutes must be 0, 1 or 5");
    if (problems.length) throw bad(problems);
    if (!player.alarms.has(body.id) && player.alarms.size >= 50) throw conflict("Too many alarms");
    player.alarms.set(body.id, { ...body });
    return { ok: true };
  }

  deleteAlarm(player, id) {
    const n = Number(id);
    if (!player.alarms.delete(n)) throw new HttpError(404, "No such alarm");
    return { ok: true };
  }

  // ---- helpers ------------------------------------------------------------

  changeGold(player, delta) {
    player.gold += delta;
    this.push(player.id, "gold_update", { newGold: player.gold });
  }

  owns(player, itemId) {
    return (player.inventory.get(itemId) ?? 0) > 0;
  }

  take(player, itemId, quantity) {
    const left = (player.inventory.get(itemId) ?? 0) - quantity;
    if (left > 0) player.inventory.set(itemId, left);
    else player.inventory.delete(itemId);
  }

  cargoUsed(player) {
    let used = 0;
    for (const [itemId, qty] of player.inventory) if (isCargo(ITEMS[itemId])) used += qty;
    return used;
  }

  stockOf(shopId, entry) {
    const key = `${shopId}:${entry.itemId}`;
    if (!this.stock.has(key)) this.stock.set(key, entry.stock);
    return this.stock.get(key);
  }
}

function isCargo(item) {
  return !item.unlocks && !item.booster;
}

function makeCompanionCode() {
  const alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  let code = "";
  for (let i = 0; i < 8; i++) code += alphabet[randomInt(0, alphabet.length)];
  return code;
}

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);
}
