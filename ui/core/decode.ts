// Reading the backend's answers into the records of records.ts. The backend is
// not ours to trust: an answer of the wrong shape fails the call with one
// ApiError naming the first field that is wrong, so every caller handles it
// as any failed call, and nothing past this point meets a value of a type it
// does not expect. Fields that are "or null" may also be absent; fields this
// page does not know are kept (alarm records travel back whole).
import { ApiError } from "./api";
import type {
  AlarmRecord,
  Destination,
  DestinationList,
  EventPage,
  GameState,
  Id,
  Shop,
  Station,
} from "./records";

type Decoder<T> = (value: unknown, at: string) => T;

export const UNEXPECTED_ANSWER = "Unexpected answer from the server";

function fail(at: string, expected: string): never {
  throw new ApiError(`${UNEXPECTED_ANSWER}: ${at || "the answer"} is not ${expected}`);
}

const text: Decoder<string> = (value, at) => (typeof value === "string" ? value : fail(at, "a text"));

// JSON.parse turns a number too large for a double into Infinity.
const number: Decoder<number> = (value, at) =>
  typeof value === "number" && Number.isFinite(value) ? value : fail(at, "a number");

const boolean: Decoder<boolean> = (value, at) => (typeof value === "boolean" ? value : fail(at, "true or false"));

const id: Decoder<Id> = (value, at) =>
  typeof value === "string" || (typeof value === "number" && Number.isFinite(value)) ? value : fail(at, "an id");

const dateTime: Decoder<string | number> = (value, at) =>
  typeof value === "string" || (typeof value === "number" && Number.isFinite(value)) ? value : fail(at, "a date");

function orNull<T>(decoder: Decoder<T>): Decoder<T | null> {
  return (value, at) => (value === null || value === undefined ? null : decoder(value, at));
}

function arrayOf<T>(decoder: Decoder<T>): Decoder<T[]> {
  return (value, at) => (Array.isArray(value) ? value.map((item, i) => decoder(item, `${at}[${i}]`)) : fail(at, "a list"));
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

type Fields<T> = { [K in keyof T]-?: Decoder<T[K]> };

/** An object with these fields decoded, and any others kept as they are. */
function object<T>(fields: Fields<T>): Decoder<T> {
  return (value, at) => {
    if (!isObject(value)) return fail(at, "an object");
    const out: Record<string, unknown> = { ...value };
    for (const key of Object.keys(fields) as (keyof T & string)[]) {
      out[key] = fields[key](value[key], at ? `${at}.${key}` : key);
    }
    return out as T;
  };
}

/** Decodes `value`, the body of an answer, with `decoder`. */
function answer<T>(decoder: Decoder<T>): (value: unknown) => T {
  return (value) => decoder(value, "");
}

const optionalNumber = orNull(number);
const optionalText = orNull(text);

export const decodeGameState = answer(
  object<GameState>({
    playerId: orNull(id),
    name: text,
    status: text,
    gold: orNull(number),
    platinum: optionalNumber,
    spice: optionalNumber,
    bonds: optionalNumber,
    location: object({ type: text, name: optionalText, shopId: orNull(id) }),
    flight: orNull(object({ arriveAt: dateTime, direction: text, destinationName: optionalText })),
    ship: object({ name: optionalText, cargoUsed: optionalNumber, cargoMax: optionalNumber }),
    stats: object({
      hull: optionalNumber,
      hullMax: optionalNumber,
      hullPerMin: optionalNumber,
      concentration: optionalNumber,
      concentrationMax: optionalNumber,
      concentrationPerMin: optionalNumber,
      morale: optionalNumber,
      moraleMax: optionalNumber,
      moralePerMin: optionalNumber,
    }),
    cooldowns: orNull(object({ gas: optionalNumber, booster: optionalNumber })),
  }),
);

const destination = object<Destination>({
  id,
  name: text,
  // A tier without a time is shown as "time unknown".
  tier_seconds: object({ tier_1: optionalNumber, tier_2: optionalNumber, tier_3: optionalNumber, tier_4: optionalNumber }),
  standard_gold_cost: number,
});

export const decodeDestinationList = answer(
  object<DestinationList>({
    destinations: arrayOf(destination),
    eligibility: orNull(
      object({
        tier_2_light_speed: boolean,
        tier_2_upgrade_name: optionalText,
        tier_3_item_owned: boolean,
        tier_3_item_name: optionalText,
        tier_4_item_consumed: boolean,
        tier_4_item_name: optionalText,
      }),
    ),
  }),
);

export const decodeStations = answer(arrayOf(object<Station>({ id, name: text, description: optionalText })));

export const decodeShop = answer(
  object<Shop>({
    id,
    name: optionalText,
    buyItems: arrayOf(object({ id, item_name: text, sell_price: optionalNumber, stock_qty: optionalNumber })),
    sellItems: arrayOf(object({ id, item_name: text, buy_price: optionalNumber })),
  }),
);

export const decodeEventPage = answer(
  object<EventPage>({
    events: arrayOf(object({ id, description: text, date_added: dateTime, read: boolean })),
  }),
);

export const decodeAlarms = answer(
  arrayOf(
    object<AlarmRecord>({
      id: number,
      key: text,
      label: text,
      fireAt: number,
      endsAtMs: number,
      leadMinutes: number,
      mode: text,
      createdAt: number,
    }),
  ),
);
