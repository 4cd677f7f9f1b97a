// Shared helpers for the view tests: the host stand-in (its operations and
// its HTTP service in front of a scripted game backend), a seeded page
// state, and one render helper.
import { cleanup, render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactElement } from "react";
import { afterEach } from "vitest";
import { initialPageState, pageStore, storeDeviceToken, type GameState, type PageState } from "../core";
import { installFakeHost, removeFakeHost, type FakeHost } from "../core/testing/fakeHost";
import { clearAnnouncements } from "./announcer";

export { heldRoute } from "../core/testing/fakeHost";

// Unmount first so that no view calls the host after it is gone.
afterEach(() => {
  cleanup();
  removeFakeHost();
  clearAnnouncements();
});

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
      hull: 40,
      hullMax: 100,
      hullPerMin: 2,
      concentration: 50,
      concentrationMax: 50,
      concentrationPerMin: 1,
      morale: 10,
      moraleMax: 20,
      moralePerMin: 0,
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

/** The JSON body of a recorded backend request. */
export function bodyOf(request: { body: string | null }): unknown {
  return request.body === null ? null : JSON.parse(request.body);
}

/** Renders `ui` over a fresh host stand-in and page state. */
export async function renderView(ui: ReactElement, options: RenderOptions = {}) {
  const host = installFakeHost({ routes: options.routes, ops: options.ops });
  pageStore.set({ ...initialPageState(), ...options.page });
  if (options.token !== false) await storeDeviceToken("test-token");
  const user = userEvent.setup();
  const result = render(ui);
  return { host, user, ...result };
}
