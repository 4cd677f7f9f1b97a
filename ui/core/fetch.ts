// A fetch-compatible function that performs the request in the host: the page
// never reaches the network for REST calls itself. The host checks the URL
// against its allow-list, applies the forbidden-header rules, keeps the cookie
// jar and streams the body back one piece per read.
import { invoke } from "./host";

export interface ProxyEntry {
  url: string;
  basicAuth?: { username: string; password: string };
  noProxy?: string;
}

export interface ProxyConfig {
  all?: string | ProxyEntry;
  http?: string | ProxyEntry;
  https?: string | ProxyEntry;
}

export interface HostFetchOptions {
  /** Redirects to follow: absent = up to 10, 0 = none (the 3xx is returned). */
  maxRedirections?: number;
  /** Connection set-up limit in milliseconds. */
  connectTimeout?: number;
  proxy?: ProxyConfig;
  /** Always refused by the host; listed so callers get its error text. */
  danger?: { acceptInvalidCerts?: boolean; acceptInvalidHostnames?: boolean };
}

export type HostFetchInit = RequestInit & HostFetchOptions;

interface ResponseRecord {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

const CANCELLED = "Request cancelled";
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);
const END_OF_BODY = 1;

function cancelled(): Error {
  return new Error(CANCELLED);
}

function ignore(): void {}

// Gives a Response the host's url, headers (set-cookie included) and status
// that the constructor cannot take, and makes clones keep them.
function withHostFields(response: Response, record: ResponseRecord): Response {
  const headers = new Headers(record.headers);
  Object.defineProperty(response, "url", { value: record.url, enumerable: true });
  Object.defineProperty(response, "headers", { value: headers, enumerable: true });
  if (response.status !== record.status) {
    Object.defineProperty(response, "status", { value: record.status, enumerable: true });
  }
  const clone = response.clone.bind(response);
  Object.defineProperty(response, "clone", { value: () => withHostFields(clone(), record) });
  return response;
}

function bodyStream(rid: number, signal: AbortSignal | undefined): ReadableStream<Uint8Array> {
  let finished = false;
  let onAbort: () => void = ignore;
  const finish = (cancelBody: boolean) => {
    if (finished) return;
    finished = true;
    signal?.removeEventListener("abort", onAbort);
    if (cancelBody) invoke("http_fetch_cancel_body", { rid }).catch(ignore);
  };

  return new ReadableStream<Uint8Array>(
    {
      start(controller) {
        onAbort = () => {
          if (finished) return;
          finish(true);
          controller.error(cancelled());
        };
        signal?.addEventListener("abort", onAbort);
      },
      async pull(controller) {
        let chunk: number[];
        try {
          chunk = await invoke<number[]>("http_fetch_read_body", { rid });
        } catch (error) {
          if (finished) return;
          finish(true);
          controller.error(error);
          return;
        }
        if (finished) return;
        if (chunk.length === 1 && chunk[0] === END_OF_BODY) {
          finish(false);
          controller.close();
          return;
        }
        controller.enqueue(Uint8Array.from(chunk.slice(0, -1)));
      },
      cancel() {
        finish(true);
      },
    },
    // Pull only when the reader asks: the host holds the transfer until then.
    { highWaterMark: 0 },
  );
}

/** fetch() through the host's HTTP service. */
export async function hostFetch(input: string | URL | Request, init?: HostFetchInit): Promise<Response> {
  const signal = init?.signal ?? (input instanceof Request ? input.signal : undefined) ?? undefined;
  if (signal?.aborted) throw cancelled();

  const { maxRedirections, connectTimeout, proxy, danger, signal: _signal, ...rest } = init ?? {};
  const request = new Request(input, rest);
  const buffer = await request.arrayBuffer();
  const data = buffer.byteLength > 0 ? Array.from(new Uint8Array(buffer)) : null;

  const headers: [string, string][] = [];
  const seen = new Set<string>();
  for (const [name, value] of new Headers(rest.headers)) {
    headers.push([name, String(value)]);
    seen.add(name);
  }
  for (const [name, value] of request.headers) {
    if (!seen.has(name)) headers.push([name, String(value)]);
  }

  if (signal?.aborted) throw cancelled();
  const clientConfig = {
    method: request.method,
    url: request.url,
    headers,
    data,
    maxRedirections,
    connectTimeout,
    proxy,
    danger,
  };
  const requestRid = await invoke<number>("http_fetch_start", { clientConfig });

  const cancelRequest = () => {
    invoke("http_fetch_cancel", { rid: requestRid }).catch(ignore);
  };
  if (signal?.aborted) {
    cancelRequest();
    throw cancelled();
  }
  signal?.addEventListener("abort", cancelRequest);
  let record: ResponseRecord;
  try {
    record = await invoke<ResponseRecord>("http_fetch_send", { rid: requestRid });
  } finally {
    signal?.removeEventListener("abort", cancelRequest);
  }

  if (signal?.aborted) {
    invoke("http_fetch_cancel_body", { rid: record.rid }).catch(ignore);
    throw cancelled();
  }
  const nullBody = NULL_BODY_STATUSES.has(record.status);
  if (nullBody) invoke("http_fetch_cancel_body", { rid: record.rid }).catch(ignore);
  const body = nullBody ? null : bodyStream(record.rid, signal);
  // The constructor only takes 200-599; 101 and 103 are set afterwards.
  const constructible = record.status >= 200 && record.status <= 599;
  const response = new Response(body, {
    status: constructible ? record.status : 200,
    statusText: record.statusText,
  });
  return withHostFields(response, record);
}

export { hostFetch as fetch };
