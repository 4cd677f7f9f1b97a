// Calls from the page to the host, and channels for the host's messages back.
//
// Wire form: the host injects `window.__NEBULARK__` = { key, label, invoke }
// into our own pages. Its `invoke` posts the JSON text {cmd, args, key} to the
// script message handler "nebulark" and gets back {ok: value} or {err: text};
// this module calls through it rather than speaking the wire form again. A channel is
// passed inside args as {"__channel": id}; the host delivers its messages in
// order by calling window.__NEBULARK__.deliver(id, message).

import type { HostOperation } from "./operations";

export type { HostOperation } from "./operations";

export interface HostBridgeGlobal {
  label: string;
  invoke?: (cmd: HostOperation, args: Record<string, unknown>) => Promise<unknown>;
  deliver?: (id: number, message: unknown) => void;
}

declare global {
  interface Window {
    __NEBULARK__?: HostBridgeGlobal;
  }
}

export type HostTransport = (cmd: HostOperation, args: Record<string, unknown>) => Promise<unknown>;

/** A call the host refused or failed; `message` is the host's error text. */
export class HostError extends Error {}

const channels = new Map<number, Channel<unknown>>();
let nextChannelId = 1;

function deliver(id: number, message: unknown): void {
  channels.get(id)?.handle(message);
}

/** Host-to-page message stream handed to an operation among its arguments. */
export class Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};

  constructor(onmessage?: (message: T) => void) {
    this.id = nextChannelId++;
    if (onmessage) this.onmessage = onmessage;
    channels.set(this.id, this as Channel<unknown>);
  }

  handle(message: T): void {
    this.onmessage(message);
  }

  close(): void {
    channels.delete(this.id);
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}

const webkitTransport: HostTransport = async (cmd, args) => {
  const bridge = window.__NEBULARK__;
  if (!bridge?.invoke) throw new HostError("host bridge unavailable");
  bridge.deliver = deliver;
  try {
    return (await bridge.invoke(cmd, args)) ?? null;
  } catch (error) {
    throw new HostError(error instanceof Error ? error.message : String(error));
  }
};

let transport: HostTransport = webkitTransport;

/** Replaces the transport; tests use this to stand in for the host. */
export function setHostTransport(next: HostTransport | null): void {
  transport = next ?? webkitTransport;
}

/** Test helper: delivers a host message to a channel as the host would. */
export function deliverChannelMessage(id: number, message: unknown): void {
  deliver(id, message);
}

/** Calls a host operation; rejects with a HostError carrying the host's text. */
export function invoke<T = unknown>(cmd: HostOperation, args: Record<string, unknown> = {}): Promise<T> {
  return transport(cmd, args) as Promise<T>;
}

/** The label of the window this page runs in ("main"). */
export function currentWindowLabel(): string {
  return window.__NEBULARK__?.label ?? "main";
}
