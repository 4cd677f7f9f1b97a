import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { ApiError, readResponse } from "./api";
import { depart, getEvents, getShops, getState, login, markEventsRead, returnHome, saveAlarm } from "./endpoints";
import { type FakeHost, installFakeHost, removeFakeHost } from "./testing/fakeHost";
import { clearDeviceToken, loadDeviceToken, loadTokenStore, storeDeviceToken } from "./token";

let host: FakeHost;

beforeEach(async () => {
  window.localStorage.clear();
  host = installFakeHost();
  await storeDeviceToken("tok-1");
});

afterEach(() => removeFakeHost());

describe("readResponse", () => {
  it.each([
    [401, '{"message":"nope"}', "Session expired — please log in again"],
    [500, "<html><body>Bad gateway</body></html>", "Request failed (500)"],
    [422, '{"message":["email is required","code is required"]}', "email is required, code is required"],
    [403, '{"message":""}', "Request failed (403)"],
    [404, '{"message":"Unknown shop"}', "Unknown shop"],
    [400, '{"error":"x"}', "Request failed (400)"],
  ])("status %i with body %s fails with %j", async (status, body, message) => {
    const failure = readResponse(new Response(body, { status }));
    await expect(failure).rejects.toThrow(ApiError);
    await expect(failure).rejects.toThrow(message);
  });

  it("fails a 2xx answer that is not JSON with the parser's message", async () => {
    const failure = readResponse(new Response("<html>", { status: 200 }));
    await expect(failure).rejects.toThrow(/JSON/);
    await expect(readResponse(new Response("", { status: 200 }))).rejects.toThrow(/JSON/);
  });

  it("clears the device token on 401 without reading the body", async () => {
    const response = new Response('{"message":"expired"}', { status: 401 });
    await expect(readResponse(response)).rejects.toThrow("Session expired — please log in again");
    expect(loadDeviceToken()).toBeNull();
    expect(host.names()).toContain("delete_device_token");
  });

  it.each([
    ["the token it carried is still held", null, null],
    ["a new sign-in replaced the token meanwhile", "tok-2", "tok-2"],
    ["the session ended and began again with the same token", "tok-1", null],
  ])("a 401 clears the token only while it is the one sent: %s", async (_case, signInWith, left) => {
    host.routes["GET /desktop/state"] = async () => {
      if (signInWith) {
        clearDeviceToken();
        await storeDeviceToken(signInWith);
      }
      return { status: 401, json: { message: "expired" } };
    };
    const deletesBefore = host.names().filter((n) => n === "delete_device_token").length;
    await expect(getState()).rejects.toThrow("Session expired — please log in again");
    expect(loadDeviceToken()).toBe(left);
    const deletes = host.names().filter((n) => n === "delete_device_token").length - deletesBefore;
    expect(deletes).toBe((signInWith ? 1 : 0) + (left === null ? 1 : 0));
  });

  it("returns the JSON value of a 2xx answer", async () => {
    await expect(readResponse(new Response('{"a":[1,2]}', { status: 201 }))).resolves.toEqual({ a: [1, 2] });
  });
});

describe("requests", () => {
  it("sends GET with the bearer token and no body, through the host", async () => {
    host.routes["GET /desktop/shops"] = { json: [{ id: 1, name: "Haven" }] };
    await expect(getShops()).resolves.toEqual([{ id: 1, name: "Haven", description: null }]);
    const [request] = host.requests;
    expect(request.url).toBe("http://127.0.0.1:47800/desktop/shops");
    expect(request.method).toBe("GET");
    expect(request.headers).toEqual([["authorization", "Bearer tok-1"]]);
    expect(request.body).toBeNull();
  });

  it("sends {} with a JSON content type for a POST without a body", async () => {
    host.routes["POST /desktop/return"] = { json: {} };
    host.routes["POST /desktop/events/mark-read"] = { json: {} };
    await returnHome();
    await markEventsRead();
    for (const request of host.requests) {
      expect(request.body).toBe("{}");
      expect(request.headers).toEqual([
        ["authorization", "Bearer tok-1"],
        ["content-type", "application/json"],
      ]);
    }
  });

  it("writes body fields in order and defaults the speed tier to 1", async () => {
    host.routes["POST /desktop/depart"] = { json: { ok: true } };
    await depart(7);
    expect(host.requests[0].body).toBe('{"destinationId":7,"speedTier":1}');
  });

  it("puts an alarm with the fields it was given", async () => {
    host.routes["PUT /desktop/alarms"] = { json: {} };
    const record = { id: 5, key: "gas", label: "Gas Cooldown", fireAt: 2, endsAtMs: 3, leadMinutes: 0, mode: "native", createdAt: 1, extra: "kept" };
    await saveAlarm(record);
    expect(host.requests[0].method).toBe("PUT");
    expect(JSON.parse(host.requests[0].body!)).toEqual(record);
    expect(Object.keys(JSON.parse(host.requests[0].body!))).toEqual(Object.keys(record));
  });

  it("asks for the first events page by default", async () => {
    host.routes["GET /desktop/events?page=1"] = { json: { events: [] } };
    await expect(getEvents()).resolves.toEqual({ events: [] });
  });

  it("fails with 'Not logged in' and sends nothing without a token", async () => {
    clearDeviceToken();
    await expect(getState()).rejects.toThrow("Not logged in");
    await expect(returnHome()).rejects.toThrow("Not logged in");
    expect(host.names().filter((n) => n.startsWith("http_fetch"))).toEqual([]);
  });

  it.each([
    ["url not allowed on the configured scope: http://127.0.0.1:47800/desktop/state", ""],
    ["error connecting: Connection refused", ""],
    ["Connection timed out after 300 milliseconds", ""],
    ["The certificate of api.example.com is not trusted", "The certificate of api.example.com is not trusted"],
    ["The certificate of api.example.com has expired", "The certificate of api.example.com has expired"],
    ["The proxy refused the connection (401)", "The proxy refused the connection (401)"],
  ])("a request the host cannot perform (%s) fails with %j and keeps the token", async (hostText, message) => {
    for (const step of ["http_fetch_start", "http_fetch_send"] as const) {
      host.ops[step] = () => {
        throw new Error(hostText);
      };
      const failure = getState();
      await expect(failure).rejects.toBeInstanceOf(ApiError);
      await expect(failure).rejects.toMatchObject({ message, status: null });
      delete host.ops[step];
    }
    expect(loadDeviceToken()).toBe("tok-1");
  });
});

describe("login", () => {
  it("sends only the content type and stores the returned token", async () => {
    clearDeviceToken();
    host.routes["POST /desktop/login"] = { json: { token: "fresh", player: 1 } };
    await expect(login("a@b.c", "abc123")).resolves.toEqual({ token: "fresh", player: 1 });
    expect(host.requests[0].headers).toEqual([["content-type", "application/json"]]);
    expect(host.requests[0].body).toBe('{"email":"a@b.c","code":"abc123"}');
    expect(loadDeviceToken()).toBe("fresh");
    expect(host.calls.filter((c) => c.cmd === "write_device_token").at(-1)?.args).toEqual({ token: "fresh" });
  });

  it("reads a 401 to the login itself as the session-expired text", async () => {
    host.routes["POST /desktop/login"] = { status: 401, json: { message: "bad code" } };
    await expect(login("a@b.c", "x")).rejects.toThrow("Session expired — please log in again");
  });
});

describe("device token store", () => {
  it("moves a token out of local storage into the credential store once", async () => {
    window.localStorage.setItem("nebulark.deviceToken", "old-token");
    host.ops.read_device_token = "should-not-be-read";
    await loadTokenStore();
    expect(loadDeviceToken()).toBe("old-token");
    expect(window.localStorage.getItem("nebulark.deviceToken")).toBeNull();
    expect(host.calls.filter((c) => c.cmd.endsWith("_device_token"))).toEqual([
      { cmd: "write_device_token", args: { token: "tok-1" } },
      { cmd: "write_device_token", args: { token: "old-token" } },
    ]);
  });

  it("keeps the old key and starts without a token when the move fails", async () => {
    window.localStorage.setItem("nebulark.deviceToken", "old-token");
    host.ops.write_device_token = () => {
      throw new Error("keyring locked");
    };
    await loadTokenStore();
    expect(loadDeviceToken()).toBeNull();
    expect(window.localStorage.getItem("nebulark.deviceToken")).toBe("old-token");
  });

  it.each([
    ["stored", "tok-9", "tok-9"],
    ["none stored", null, null],
  ])("reads the credential store otherwise (%s)", async (_case, stored, expected) => {
    host.ops.read_device_token = stored;
    await loadTokenStore();
    expect(loadDeviceToken()).toBe(expected);
  });
});
