// The REST client: four request functions over the host's HTTP service and
// the one way every answer becomes a value or a failure.
import { BACKEND_URL } from "./config";
import { hostFetch } from "./fetch";
import { HostError } from "./host";
import { clearDeviceToken, loadDeviceToken } from "./token";

export const SESSION_EXPIRED = "Session expired — please log in again";
export const NOT_LOGGED_IN = "Not logged in";

/** A failed backend call. An empty message means the request never got an
 *  answer; callers then show their own fallback text. */
export class ApiError extends Error {
  readonly status: number | null;
  constructor(message: string, status: number | null = null) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

/** The failure's own message, or `fallback` when it carries none. */
export function failureMessage(error: unknown, fallback: string): string {
  if (error instanceof ApiError) return error.message || fallback;
  // Host operations report bare texts that are not meant for the player.
  if (error instanceof Error && !(error instanceof HostError) && error.message) return error.message;
  return fallback;
}

function currentToken(): string {
  const token = loadDeviceToken();
  if (!token) throw new ApiError(NOT_LOGGED_IN);
  return token;
}

function backendMessage(body: string): string | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== "object") return null;
  const message = (parsed as { message?: unknown }).message;
  const text = Array.isArray(message) ? message.join(", ") : message == null ? "" : String(message);
  return text || null;
}

async function bodyText(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    throw new ApiError("");
  }
}

/** Turns an answer into its JSON value or a failure, in this order: 401 ends
 *  the session, other non-2xx statuses fail with the backend's message.
 *  `sentToken` is the token the request carried: a 401 clears the held token
 *  only while it is still that one. */
export async function readResponse<T>(response: Response, sentToken: string | null = loadDeviceToken()): Promise<T> {
  if (response.status === 401) {
    clearDeviceToken(sentToken);
    // The body is not read; releasing it frees the host's handle.
    response.body?.cancel().catch(() => {});
    throw new ApiError(SESSION_EXPIRED, 401);
  }
  if (response.status < 200 || response.status > 299) {
    const text = await bodyText(response).catch(() => "");
    throw new ApiError(backendMessage(text) ?? `Request failed (${response.status})`, response.status);
  }
  const text = await bodyText(response);
  try {
    return JSON.parse(text) as T;
  } catch (error) {
    throw new ApiError((error as Error).message, response.status);
  }
}

// The host's words for a connection the player can do something about: a
// certificate the system does not accept, a proxy that refused the tunnel.
// Every other transport failure leaves the caller's fallback text.
const CONNECTION_FAILURES = [/^The certificate of \S+ /, /^The proxy refused the connection\b/];

function connectionFailure(error: unknown): string {
  if (!(error instanceof Error)) return "";
  return CONNECTION_FAILURES.some((pattern) => pattern.test(error.message)) ? error.message : "";
}

async function send(method: string, path: string, headers: Record<string, string>, body?: string): Promise<Response> {
  try {
    return await hostFetch(BACKEND_URL + path, { method, headers, body });
  } catch (error) {
    throw new ApiError(connectionFailure(error));
  }
}

function jsonBody(body: unknown): string {
  return body === undefined ? "{}" : JSON.stringify(body);
}

/** A request with the bearer token; its answer is read against that token. */
async function authorized<T>(method: string, path: string, body?: unknown): Promise<T> {
  const token = currentToken();
  const headers: Record<string, string> = { authorization: "Bearer " + token };
  if (method === "POST" || method === "PUT") headers["content-type"] = "application/json";
  const data = method === "POST" || method === "PUT" ? jsonBody(body) : undefined;
  return readResponse<T>(await send(method, path, headers, data), token);
}

export async function apiGet<T>(path: string): Promise<T> {
  return authorized<T>("GET", path);
}

export async function apiPost<T>(path: string, body?: unknown): Promise<T> {
  return authorized<T>("POST", path, body);
}

export async function apiPut<T>(path: string, body?: unknown): Promise<T> {
  return authorized<T>("PUT", path, body);
}

export async function apiDelete<T>(path: string): Promise<T> {
  return authorized<T>("DELETE", path);
}

/** The one call without a token: only the content type and the body. */
export async function postWithoutToken<T>(path: string, body: unknown): Promise<T> {
  return readResponse<T>(await send("POST", path, { "content-type": "application/json" }, jsonBody(body)), null);
}
