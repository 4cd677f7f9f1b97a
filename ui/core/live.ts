// The live channel: one Socket.IO connection to the backend that pushes gold,
// the unread event count and status changes, and joins the player's room on
// every connect. WebSocket only; reconnects without limit until it is
// disconnected here or ended by the server.
import { io } from "socket.io-client";

import { BACKEND_URL } from "./config";
import type { Id } from "./records";

export interface LiveCallbacks {
  onConnectChange(connected: boolean): void;
  onGold(gold: number | null): void;
  onUnreadEvents(count: number | null): void;
  onStatusChanged(payload: unknown): void;
}

export interface LiveChannel {
  /** Closes the channel for good. */
  disconnect(): void;
}

const DELAY_MS = 1000;
const DELAY_MAX_MS = 5000;
const RANDOMISATION = 0.5;

/** Delay before reconnection attempt `attempt` (0 for the first after a close)
 *  for a random draw `random` in [0, 1): 1 s doubling, spread by half either
 *  way, at most 5 s. */
export function reconnectDelay(attempt: number, random: number): number {
  // Past 2^3 the cap decides alone; holding the exponent keeps the arithmetic
  // finite however long the backend stays away.
  const base = DELAY_MS * 2 ** Math.min(Math.max(attempt, 0), 8);
  const deviation = Math.floor(random * RANDOMISATION * base);
  const delay = Math.floor(random * 10) % 2 === 0 ? base - deviation : base + deviation;
  return Math.trunc(Math.min(delay, DELAY_MAX_MS));
}

interface Backoff {
  attempts: number;
  duration(): number;
}

function numberOrNull(value: unknown): number | null {
  return typeof value === "number" ? value : null;
}

function field(payload: unknown, name: string): unknown {
  return payload && typeof payload === "object" ? (payload as Record<string, unknown>)[name] : undefined;
}

export function openLiveChannel(playerId: Id, callbacks: LiveCallbacks, url: string = BACKEND_URL): LiveChannel {
  const socket = io(url, {
    path: "/socket.io/",
    transports: ["websocket"],
    upgrade: false,
    forceNew: true,
    reconnection: true,
    reconnectionAttempts: Infinity,
    reconnectionDelay: DELAY_MS,
    reconnectionDelayMax: DELAY_MAX_MS,
    randomizationFactor: RANDOMISATION,
    timeout: 20000,
    closeOnBeforeunload: false,
  });

  // The client's own backoff overflows to a zero delay after about a thousand
  // failed attempts; this one computes the same delays without overflowing.
  const backoff = (socket.io as unknown as { backoff: Backoff }).backoff;
  backoff.duration = () => reconnectDelay(backoff.attempts++, Math.random());

  let closed = false;
  const guard =
    <A extends unknown[]>(handler: (...args: A) => void) =>
    (...args: A) => {
      if (!closed) handler(...args);
    };

  socket.on(
    "connect",
    guard(() => {
      callbacks.onConnectChange(true);
      socket.emit("joinRoom", "player_" + playerId);
    }),
  );
  // Reported for a lost connection, a server DISCONNECT and our own; a
  // refused CONNECT arrives as connect_error. Only the client's own loop
  // reconnects, and it stops after a DISCONNECT or a refusal.
  socket.on("disconnect", guard(() => callbacks.onConnectChange(false)));
  socket.on("connect_error", guard(() => callbacks.onConnectChange(false)));
  socket.on("gold_update", guard((payload: unknown) => callbacks.onGold(numberOrNull(field(payload, "newGold")))));
  socket.on(
    "unread_events_count",
    guard((payload: unknown) => callbacks.onUnreadEvents(numberOrNull(field(payload, "count")))),
  );
  socket.on("player_status_changed", guard((payload: unknown) => callbacks.onStatusChanged(payload)));

  return {
    disconnect() {
      if (closed) return;
      // Sends "41" when connected (reported through "disconnect") and cancels
      // any pending reconnection.
      socket.disconnect();
      closed = true;
      socket.removeAllListeners();
    },
  };
}
