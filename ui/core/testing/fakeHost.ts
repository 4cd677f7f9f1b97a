// Test stand-in for the host on the far side of the page's bridge: its
// operations answer from a table, and its HTTP service fronts a scripted
// game backend. Operations are keyed by the host's own names, so faking one
// the host does not have fails to compile.
import { setHostTransport, type HostOperation } from "../host";

export interface BackendRequest {
  method: string;
  url: string;
  /** Path and query, e.g. "/desktop/events?page=1". */
  path: string;
  headers: [string, string][];
  /** The body exactly as sent, or null. */
  body: string | null;
}

export interface BackendAnswer {
  status?: number;
  /** Sent as JSON text unless `text` is given. */
  json?: unknown;
  text?: string;
}

/** An answer, or a function of the request; throwing fails the transfer. */
export type BackendRoute = BackendAnswer | ((request: BackendRequest) => BackendAnswer | Promise<BackendAnswer>);

export interface FakeHost {
  calls: { cmd: HostOperation; args: any }[];
  requests: BackendRequest[];
  /** Operations answered specially: a value, or a function of the args (may throw). */
  ops: Partial<Record<HostOperation, unknown>>;
  /** Backend routes keyed "METHOD /path?query"; unknown routes answer 404. */
  routes: Record<string, BackendRoute>;
  names(): HostOperation[];
}

const encoder = new TextEncoder();

export function installFakeHost(init: { ops?: FakeHost["ops"]; routes?: FakeHost["routes"] } = {}): FakeHost {
  const host: FakeHost = {
    calls: [],
    requests: [],
    ops: { ...init.ops },
    routes: { ...init.routes },
    names: () => host.calls.map((c) => c.cmd),
  };
  const started = new Map<number, BackendRequest>();
  const bodies = new Map<number, number[][]>();
  let nextRid = 1;

  setHostTransport(async (cmd, args: any) => {
    host.calls.push({ cmd, args });
    if (cmd in host.ops) {
      const op = host.ops[cmd];
      return typeof op === "function" ? op(args) : op;
    }
    switch (cmd) {
      case "http_fetch_start": {
        const config = args.clientConfig;
        const url = new URL(config.url);
        const rid = nextRid++;
        started.set(rid, {
          method: config.method,
          url: config.url,
          path: url.pathname + url.search,
          headers: config.headers,
          body: config.data ? new TextDecoder().decode(Uint8Array.from(config.data)) : null,
        });
        return rid;
      }
      case "http_fetch_send": {
        const request = started.get(args.rid)!;
        started.delete(args.rid);
        host.requests.push(request);
        const route = host.routes[`${request.method} ${request.path}`];
        const answer =
          route === undefined ? { status: 404, json: { message: "no route" } } : typeof route === "function" ? await route(request) : route;
        const text = answer.text ?? JSON.stringify(answer.json ?? {});
        const rid = nextRid++;
        // Two pieces, to exercise reassembly.
        const bytes = Array.from(encoder.encode(text));
        bodies.set(rid, [bytes.slice(0, 3), bytes.slice(3)].filter((piece) => piece.length > 0));
        return { status: answer.status ?? 200, statusText: "", url: request.url, headers: [], rid };
      }
      case "http_fetch_read_body": {
        const pieces = bodies.get(args.rid) ?? [];
        const piece = pieces.shift();
        return piece ? [...piece, 0] : [1];
      }
      default:
        return null;
    }
  });
  return host;
}

export function removeFakeHost(): void {
  setHostTransport(null);
}

/** A request the backend holds open until the test answers it. */
export function heldRoute(): { route: BackendRoute; answer(a: BackendAnswer): void; fail(): void } {
  let resolve: (a: BackendAnswer) => void = () => {};
  let reject: (e: Error) => void = () => {};
  return {
    route: () =>
      new Promise<BackendAnswer>((res, rej) => {
        resolve = res;
        reject = rej;
      }),
    answer: (a) => resolve(a),
    fail: () => reject(new Error("connection refused")),
  };
}
