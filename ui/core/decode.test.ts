// The readers of backend answers under generated input: whatever JSON the
// backend sends, a reader gives a record of the documented shape or fails
// with an ApiError, and the state refresh stores a clean state or shows the
// failure, never letting a throw escape.
import fc from "fast-check";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { ApiError } from "./api";
import { UNEXPECTED_ANSWER } from "./decode";
import { getDestinations, getEvents, getShop, getShops, getState, listAlarms, login } from "./endpoints";
import { refreshState, trayTooltipText } from "./refresh";
import { resetSessionMemory } from "./session";
import { initialPageState, pageStore } from "./store";
import { type FakeHost, installFakeHost, removeFakeHost } from "./testing/fakeHost";
import { storeDeviceToken } from "./token";

// The documented shape of each answer: a leaf type ("?" also allows null or
// absence), an object of fields, a one-element array for a list, or
// { nullable: shape } for an object that may be null or absent.
type Shape = string | Shape[] | { nullable: Shape } | { [field: string]: Shape };

const STATS = Object.fromEntries(
  ["hull", "concentration", "morale"].flatMap((s) => [s, s + "Max", s + "PerMin"]).map((k) => [k, "number?"]),
);
const GAME_STATE: Shape = {
  playerId: "id?",
  name: "string",
  status: "string",
  gold: "number?",
  platinum: "number?",
  spice: "number?",
  bonds: "number?",
  location: { type: "string", name: "string?", shopId: "id?" },
  flight: { nullable: { arriveAt: "date", direction: "string", destinationName: "string?" } },
  ship: { name: "string?", cargoUsed: "number?", cargoMax: "number?" },
  stats: STATS,
  cooldowns: { nullable: { gas: "number?", booster: "number?" } },
};
const DESTINATIONS: Shape = {
  destinations: [
    {
      id: "id",
      name: "string",
      tier_seconds: { tier_1: "number?", tier_2: "number?", tier_3: "number?", tier_4: "number?" },
      standard_gold_cost: "number",
    },
  ],
  eligibility: {
    nullable: {
      tier_2_light_speed: "boolean",
      tier_2_upgrade_name: "string?",
      tier_3_item_owned: "boolean",
      tier_3_item_name: "string?",
      tier_4_item_consumed: "boolean",
      tier_4_item_name: "string?",
    },
  },
};
const STATIONS: Shape = [{ id: "id", name: "string", description: "string?" }];
const SHOP: Shape = {
  id: "id",
  name: "string?",
  buyItems: [{ id: "id", item_name: "string", sell_price: "number?", stock_qty: "number?" }],
  sellItems: [{ id: "id", item_name: "string", buy_price: "number?" }],
};
const EVENTS: Shape = { events: [{ id: "id", description: "string", date_added: "date", read: "boolean" }] };
const ALARMS: Shape = [
  {
    id: "number",
    key: "string",
    label: "string",
    fireAt: "number",
    endsAtMs: "number",
    leadMinutes: "number",
    mode: "string",
    createdAt: "number",
  },
];

const LEAVES: Record<string, fc.Arbitrary<unknown>> = {
  string: fc.string(),
  number: fc.double({ noNaN: true, noDefaultInfinity: true }),
  boolean: fc.boolean(),
  id: fc.oneof(fc.integer(), fc.string()),
  date: fc.oneof(fc.date({ noInvalidDate: true }).map((d) => d.toISOString()), fc.integer()),
};

/** Answers near the shape: mostly right, with any JSON value in some places. */
function near(shape: Shape): fc.Arbitrary<unknown> {
  const anything = fc.jsonValue({ maxDepth: 2 });
  const right = ((): fc.Arbitrary<unknown> => {
    if (typeof shape === "string") {
      const leaf = LEAVES[shape.replace("?", "")];
      return shape.endsWith("?") ? fc.oneof(leaf, fc.constant(null)) : leaf;
    }
    if (Array.isArray(shape)) return fc.array(near(shape[0]), { maxLength: 3 });
    if ("nullable" in shape) return fc.oneof(fc.constant(null), near(shape.nullable as Shape));
    const fields = Object.fromEntries(Object.entries(shape).map(([k, s]) => [k, near(s)]));
    return fc.record(fields, { requiredKeys: Object.keys(shape).filter((k) => !/\?$/.test(String(shape[k]))) });
  })();
  return fc.oneof({ weight: 12, arbitrary: right }, { weight: 1, arbitrary: anything });
}

function expectShape(value: unknown, shape: Shape, at = "answer"): void {
  if (typeof shape === "string") {
    if (shape.endsWith("?") && value === null) return;
    const type = shape.replace("?", "");
    if (type === "id" || type === "date") {
      expect(typeof value === "string" || Number.isFinite(value), at).toBe(true);
    } else if (type === "number") {
      expect(Number.isFinite(value), at).toBe(true);
    } else {
      expect(typeof value, at).toBe(type);
    }
  } else if (Array.isArray(shape)) {
    expect(Array.isArray(value), at).toBe(true);
    (value as unknown[]).forEach((item, i) => expectShape(item, shape[0], `${at}[${i}]`));
  } else if ("nullable" in shape) {
    if (value !== null) expectShape(value, shape.nullable as Shape, at);
  } else {
    expect(typeof value === "object" && value !== null && !Array.isArray(value), at).toBe(true);
    for (const [field, sub] of Object.entries(shape)) {
      expectShape((value as Record<string, unknown>)[field], sub, `${at}.${field}`);
    }
  }
}

let host: FakeHost;

beforeEach(async () => {
  window.localStorage.clear();
  host = installFakeHost();
  await storeDeviceToken("tok-1");
});

afterEach(() => removeFakeHost());

/** Answers every request with `body` as JSON text (status 200). */
function answerWith(body: unknown): void {
  const text = JSON.stringify(body) ?? "null";
  host.routes = new Proxy({}, { get: () => ({ status: 200, text }) });
}

const READERS: [string, () => Promise<unknown>, Shape][] = [
  ["getState", getState, GAME_STATE],
  ["getDestinations", getDestinations, DESTINATIONS],
  ["getShops", getShops, STATIONS],
  ["getShop", () => getShop(3), SHOP],
  ["getEvents", () => getEvents(1), EVENTS],
  ["listAlarms", listAlarms, ALARMS],
];

describe("readers of backend answers under generated input", () => {
  it.each(READERS)("%s gives the documented shape or the decode error", async (_name, read, shape) => {
    await fc.assert(
      fc.asyncProperty(fc.oneof(near(shape), fc.jsonValue()), async (body) => {
        answerWith(body);
        let value: unknown;
        try {
          value = await read();
        } catch (error) {
          expect(error).toBeInstanceOf(ApiError);
          expect((error as ApiError).message).toMatch(new RegExp(`^${UNEXPECTED_ANSWER}: `));
          return;
        }
        expectShape(value, shape);
      }),
      { numRuns: 150 },
    );
  }, 60_000);

  it("login takes only an answer with a token", async () => {
    await fc.assert(
      fc.asyncProperty(fc.oneof(fc.jsonValue(), fc.record({ token: fc.jsonValue() })), async (body) => {
        answerWith(body);
        const answer = await login("a@example.com", "c").then(
          () => "token",
          (error) => error,
        );
        if (answer !== "token") expect(answer).toBeInstanceOf(ApiError);
        else expect(typeof (body as { token: unknown }).token).toBe("string");
      }),
      { numRuns: 100 },
    );
  }, 60_000);

  it("the state refresh stores a clean state or shows a failure, and never throws", async () => {
    await fc.assert(
      fc.asyncProperty(fc.oneof(near(GAME_STATE), fc.jsonValue()), async (body) => {
        pageStore.set({ ...initialPageState(), session: true });
        resetSessionMemory();
        answerWith(body);
        await refreshState();
        const { gameState, errorBanner } = pageStore.get();
        if (gameState === null) {
          expect(errorBanner).toMatch(new RegExp(`^${UNEXPECTED_ANSWER}: `));
        } else {
          expect(errorBanner).toBeNull();
          expectShape(gameState, GAME_STATE);
          expect(typeof trayTooltipText(gameState, 2)).toBe("string");
        }
      }),
      { numRuns: 150 },
    );
  }, 60_000);

  // Answers that once escaped as a TypeError or reached a view with the wrong type.
  it.each<[string, () => Promise<unknown>, string, string]>([
    ["state", getState, "null", "the answer is not an object"],
    ["state", getState, "[]", "the answer is not an object"],
    ["state", getState, '{"name":"Vega","status":"Idle","gold":1,"ship":{},"stats":{}}', "location is not an object"],
    ["state", getState, '{"name":"V","status":"I","gold":"1","location":{"type":"h"},"ship":{},"stats":{}}', "gold is not a number"],
    ["state", getState, '{"name":"V","status":"I","gold":1e400,"location":{"type":"h"},"ship":{},"stats":{}}', "gold is not a number"],
    ["state", getState, '{"name":"V","status":"I","location":{"type":"h"},"flight":{"arriveAt":{},"direction":""},"ship":{},"stats":{}}', "flight.arriveAt is not a date"],
    ["alarms", listAlarms, "[null]", "[0] is not an object"],
    ["alarms", listAlarms, '{"alarms":[]}', "the answer is not a list"],
    ["events", () => getEvents(1), '{"events":[{"id":1,"description":null,"date_added":0,"read":false}]}', "events[0].description is not a text"],
    ["shop", () => getShop(1), '{"id":1,"buyItems":[],"sellItems":{}}', "sellItems is not a list"],
  ])("a %s answer that is not of its shape fails naming the field (case %#)", async (_reader, read, text, problem) => {
    host.routes = new Proxy({}, { get: () => ({ status: 200, text }) });
    await expect(read()).rejects.toThrow(`${UNEXPECTED_ANSWER}: ${problem}`);
  });

  it("a state answer of null leaves the held state and shows why", async () => {
    pageStore.set({ ...initialPageState(), session: true });
    resetSessionMemory();
    answerWith(null);
    await expect(refreshState()).resolves.toBeUndefined();
    expect(pageStore.get().errorBanner).toBe(`${UNEXPECTED_ANSWER}: the answer is not an object`);
  });
});
