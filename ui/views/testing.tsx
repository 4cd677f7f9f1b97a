// Shared helpers for the view tests: a stand-in for the host (its window,
// tray and launch-at-login operations, and its HTTP service in front of a
// scripted game backend), a seeded page state, and a render helper.
import { render, type RenderResult } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactElement } from "react";
import { afterEach } from "vitest";
import { initialPageState, pageStore, storeDeviceToken, type GameState, type PageState } from "../core";
import { setHostTransport } from "../core/host";

export interface BackendRequest {
  method: string;
  path: string;
  body: any;
}

export interface BackendAnswer {
  status?: number;
  json?: unknown;
}

/** Answers one backend request; may return a promise to hold it open. */
export type BackendRoute = (request: BackendRequest) => BackendAnswer | Promise<BackendAnswer>;

export interface FakeHost {
  /** Every host operation called, in order. */
  calls: { cmd: string; args: any }[];
  /** Every backend request that reached the fake backend, in order. */
  requests: BackendRequest[];
  /** Host operations answered specially: a value, or a function of the args. */
  ops: Record<string, unknown>;
  /** Backend routes keyed "METHOD /path"; unknown routes answer 404. */
  routes: Record<string, BackendAnswer | BackendRoute>;
  names(): string[];
}

const encoder = new TextEncoder();

function installFakeHost(): FakeHost {
  const host: FakeHost = {
    calls: [],
    requests: [],
    ops: {},
    routes: {},
    names: () => host.calls.map((c) => c.cmd),
  };
  const started = new Map<number, BackendRequest>();
  const bodies = new Map<number, number[] | null>();
  let nextRid = 1;

  setHostTransport(async (cmd, args) => {
    host.calls.push({ cmd, args });
    switch (cmd) {
      case "http_fetch_start": {
        const config = (args as any).clientConfig;
        const url = new URL(config.url);
        const text = config.data ? new TextDecoder().decode(Uint8Array.from(config.data)) : "";
        const request = { method: config.method, path: url.pathname + url.search, body: text ? JSON.parse(text) : undefined };
        const rid = nextRid++;
        started.set(rid, request);
        return rid;
      }
      case "http_fetch_send": {
        const request = started.get((args as any).rid)!;
        host.requests.push(request);
        const route = host.routes[`${request.method} ${request.path}`];
        const answer = route === undefined ? { status: 404, json: { message: "no route" } } : typeof route === "function" ? await route(request) : route;
        const rid = nextRid++;
        bodies.set(rid, Array.from(encoder.encode(JSON.stringify(answer.json ?? {}))));
        return { status: answer.status ?? 200, statusText: "", url: "http://127.0.0.1:1" + request.path, headers: [], rid };
      }
      case "http_fetch_read_body": {
        const rid = (args as any).rid;
        const bytes = bodies.get(rid);
        bodies.set(rid, null);
        return bytes ? [...bytes, 0] : [1];
      }
      default: {
        if (cmd in host.ops) {
          const op = host.ops[cmd];
          return typeof op === "function" ? op(args) : op;
        }
        return null;
      }
    }
  });
  return host;
}

afterEach(() => setHostTransport(null));

/** A request held open until the test lets it answer. */
export function deferred(answer: BackendAnswer = {}) {
  let release: (a?: BackendAnswer) => void = () => {};
  const route: BackendRoute = () => new Promise<BackendAnswer>((resolve) => (release = (a) => resolve(a ?? answer)));
  return { route, release: (a?: BackendAnswer) => release(a) };
}

/** A game state at the home station with everything a view reads. */
export function gameState(overrides: Partial<GameState> = {}): GameState {
  return {
    playerId: 7,
    name: "Vega",
    status: "Idle",
    gold: 1000,
    platinum: 3,
    spice: 12,
    bonds: 1,
    location: { type: "home", name: "Haven", shopId: null },
    flight: null,
    ship: { name: "Kestrel", cargoUsed: 0, cargoMax: 10 },
    stats: {
      hull: 40, hullMax: 100, hullPerMin: 2,
      concentration: 50, concentrationMax: 50, concentrationPerMin: 1,
      morale: 10, moraleMax: 20, moralePerMin: 0,
    },
    cooldowns: null,
    ...overrides,
  };
}

export interface RenderOptions {
  page?: Partial<PageState>;
  /** Signed in with a device token unless false. */
  token?: boolean;
  routes?: FakeHost["routes"];
  ops?: FakeHost["ops"];
}

/** Renders `ui` over a fresh fake host and page state. */
export async function renderView(ui: ReactElement, options: RenderOptions = {}) {
  const host = installFakeHost();
  Object.assign(host.routes, options.routes);
  Object.assign(host.ops, options.ops);
  pageStore.set({ ...initialPageState(), ...options.page });
  if (options.token !== false) await storeDeviceToken("test-token");
  const user = userEvent.setup();
  const result: RenderResult = render(ui);
  return { host, user, ...result };
}
