// The local game server over real HTTP and Socket.IO on loopback.

import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { io as connect } from "socket.io-client";
import { startServer } from "../src/server.js";

let server;
let updatesDir;

before(async () => {
  updatesDir = await mkdtemp(path.join(tmpdir(), "nb-updates-"));
  server = await startServer({ port: 0, host: "127.0.0.1", timeScale: 0.002, updates: updatesDir, devControls: true });
});
after(async () => {
  await server.close();
  await rm(updatesDir, { recursive: true, force: true });
});

async function call(method, path, { token, body } = {}) {
  const headers = { "content-type": "application/json" };
  if (token) headers.authorization = `Bearer ${token}`;
  const res = await fetch(server.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

async function login(email) {
  const res = await call("POST", "/desktop/login", { body: { email, code: server.game.companionCode.toLowerCase() } });
  assert.equal(res.status, 200);
  return res.body.token;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("accounts", () => {
  test("login needs the Companion Code shown on the settings page", async () => {
    const page = await (await fetch(`${server.url}/settings`)).text();
    assert.match(page, new RegExp(server.game.companionCode));
    const cases = [
      [{ email: "a@example.com", code: "WRONG" }, 403],
      [{ email: "not-an-email", code: server.game.companionCode }, 422],
      [{}, 422],
    ];
    for (const [body, status] of cases) assert.equal((await call("POST", "/desktop/login", { body })).status, status);
    assert.ok(await login("  Pilot@Example.com "));
  });

  test("a missing, wrong or revoked token gets 401", async () => {
    const token = await login("revoked@example.com");
    assert.equal((await call("GET", "/desktop/state")).status, 401);
    assert.equal((await call("GET", "/desktop/state", { token: "nope" })).status, 401);
    assert.equal((await call("GET", "/desktop/state", { token })).status, 200);
    await fetch(`${server.url}/settings/revoke`, { method: "POST" });
    assert.equal((await call("GET", "/desktop/state", { token })).status, 401);
  });
});

describe("game rules", () => {
  test("a flight departs, lands docked at the destination and returns home", async () => {
    const token = await login("flyer@example.com");
    const { body: list } = await call("GET", "/desktop/destinations", { token });
    assert.equal(list.eligibility.tier_2_light_speed, false);
    assert.equal((await call("POST", "/desktop/depart", { token, body: { destinationId: 1, speedTier: 2 } })).status, 403);
    const before = (await call("GET", "/desktop/state", { token })).body;
    assert.equal((await call("POST", "/desktop/depart", { token, body: { destinationId: 1, speedTier: 1 } })).status, 200);
    let state = (await call("GET", "/desktop/state", { token })).body;
    assert.equal(state.status, "Traveling");
    assert.equal(state.flight.destinationName, "Kepler Station");
    assert.equal(state.gold, before.gold - list.destinations[0].standard_gold_cost);
    await sleep(1400);
    state = (await call("GET", "/desktop/state", { token })).body;
    assert.equal(state.flight, null);
    assert.deepEqual(state.location, { type: "destination", name: "Kepler Station", shopId: 11 });
    assert.equal((await call("POST", "/desktop/return", { token })).status, 200);
    assert.equal((await call("GET", "/desktop/state", { token })).body.flight.direction, "return");
  });

  test("bad trades are refused with a message and change nothing", async () => {
    const token = await login("trader@example.com");
    const before = (await call("GET", "/desktop/state", { token })).body;
    const cases = [
      ["/desktop/shop/21/buy", { itemId: 2, quantity: 0 }, 422],
      ["/desktop/shop/21/buy", { itemId: 1, quantity: 999 }, 409], // cargo
      ["/desktop/shop/22/buy", { itemId: 4, quantity: 1 }, 402], // gold
      ["/desktop/shop/11/buy", { itemId: 1, quantity: 1 }, 409], // not docked there
      ["/desktop/shop/21/sell", { itemId: 6, quantity: 1 }, 409], // nothing to sell
    ];
    for (const [path, body, status] of cases) {
      const res = await call("POST", path, { token, body });
      assert.equal(res.status, status, path);
      assert.ok(res.body.message.length > 0);
    }
    assert.deepEqual((await call("GET", "/desktop/state", { token })).body, before);
    assert.equal((await call("POST", "/desktop/shop/21/buy", { token, body: { itemId: 7, quantity: 2 } })).status, 200);
    const after = (await call("GET", "/desktop/state", { token })).body;
    assert.equal(after.gold, before.gold - 50);
    assert.equal(after.ship.cargoUsed, before.ship.cargoUsed + 2);
  });

  test("alarms are stored per player and replaced by id", async () => {
    const token = await login("alarms@example.com");
    const other = await login("other@example.com");
    const alarm = { id: 42, key: "gas", label: "Gas Cooldown", fireAt: 1, endsAtMs: 2, leadMinutes: 0, mode: "native", createdAt: 0 };
    assert.equal((await call("PUT", "/desktop/alarms", { token, body: alarm })).status, 200);
    assert.equal((await call("PUT", "/desktop/alarms", { token, body: { ...alarm, fireAt: 5 } })).status, 200);
    assert.equal((await call("PUT", "/desktop/alarms", { token, body: { ...alarm, leadMinutes: 3 } })).status, 422);
    assert.deepEqual((await call("GET", "/desktop/alarms", { token })).body, [{ ...alarm, fireAt: 5 }]);
    assert.deepEqual((await call("GET", "/desktop/alarms", { token: other })).body, []);
    assert.equal((await call("DELETE", "/desktop/alarms/42", { token })).status, 200);
    assert.equal((await call("DELETE", "/desktop/alarms/42", { token })).status, 404);
  });
});

test("the request count the benchmark reads grows by one per /desktop/ request", async () => {
  const before = (await call("GET", "/dev/requests")).body;
  await call("GET", "/desktop/state");
  await fetch(server.url + "/settings").then((res) => res.text());
  const after = (await call("GET", "/dev/requests")).body;
  assert.equal(after.desktop - before.desktop, 1);
});

test("the live channel pushes gold and unread counts to the player's room", async () => {
  const token = await login("live@example.com");
  const { playerId } = (await call("GET", "/desktop/state", { token })).body;
  const socket = connect(server.url, { transports: ["websocket"], path: "/socket.io/" });
  const received = [];
  socket.onAny((event, payload) => received.push([event, payload]));
  await new Promise((resolve) => socket.on("connect", resolve));
  socket.emit("joinRoom", `player_${playerId}`);
  await sleep(100);
  await call("POST", "/desktop/shop/21/buy", { token, body: { itemId: 7, quantity: 1 } });
  await call("POST", "/desktop/events/mark-read", { token });
  await sleep(200);
  socket.close();
  assert.deepEqual(received.map(([e]) => e), ["gold_update", "unread_events_count"]);
  assert.equal(received[1][1].count, 0);
});

test("the update endpoint offers a newer release and serves its archive", async () => {
  assert.equal((await fetch(`${server.url}/desktop/update/linux/x86_64/0.2.0`)).status, 204);
  await writeFile(path.join(updatesDir, "app.tar.gz"), "archive-bytes");
  const manifest = { version: "0.3.0", notes: "New", platforms: { "linux-x86_64": { url: "app.tar.gz", signature: "c2ln" } } };
  await writeFile(path.join(updatesDir, "manifest.json"), JSON.stringify(manifest));
  const offered = await (await fetch(`${server.url}/desktop/update/linux/x86_64/0.2.0`)).json();
  assert.equal(offered.platforms["linux-x86_64"].url, `${server.url}/updates/app.tar.gz`);
  assert.equal(await (await fetch(offered.platforms["linux-x86_64"].url)).text(), "archive-bytes");
  assert.equal((await fetch(`${server.url}/desktop/update/linux/x86_64/0.3.0`)).status, 204);
  assert.equal((await fetch(`${server.url}/updates/..%2Fetc`)).status, 404);
});

describe("faults for the soak", () => {
  const raw = async (path, token) => {
    const res = await fetch(server.url + path, { headers: { authorization: `Bearer ${token}` } });
    return { status: res.status, text: await res.text() };
  };

  test("REST faults answer /desktop/ as asked until their time is up", async () => {
    const token = await login("faults@example.com");
    await call("POST", "/dev/fault/rest", { body: { kind: "error", seconds: 30 } });
    assert.equal((await raw("/desktop/state", token)).status, 500);
    assert.equal((await fetch(`${server.url}/settings`)).status, 200, "only /desktop/ is touched");
    await call("POST", "/dev/fault/rest", { body: { kind: "malformed", seconds: 0.2 } });
    const malformed = await raw("/desktop/state", token);
    assert.equal(malformed.status, 200);
    assert.throws(() => JSON.parse(malformed.text));
    await sleep(250);
    assert.equal(JSON.parse((await raw("/desktop/state", token)).text).gold, 1200);
    assert.equal((await call("POST", "/dev/fault/rest", { body: { kind: "teapot", seconds: 1 } })).status, 422);
    const player = (await call("GET", "/dev/player?email=faults@example.com")).body;
    assert.deepEqual(player, { gold: 1200, status: "Idle" });
  });

  test("a dropped live channel is refused for a while, then taken back", async () => {
    const socket = connect(server.url, { transports: ["websocket"], path: "/socket.io/", reconnectionDelay: 50, reconnectionDelayMax: 100 });
    await new Promise((resolve) => socket.once("connect", resolve));
    const reasons = [];
    socket.on("disconnect", (reason) => reasons.push(reason));
    let refused = 0;
    socket.on("connect_error", () => refused++);
    await call("POST", "/dev/fault/live", { body: { seconds: 0.5 } });
    await new Promise((resolve) => socket.once("connect", resolve));
    assert.deepEqual(reasons, ["transport close"]);
    socket.close();
    assert.ok(refused > 0, "connections are refused while the channel is down");
  });

  test("a restart refuses connections for a while and keeps the game state", async () => {
    const token = await login("restart@example.com");
    await call("POST", "/dev/gold", { body: { email: "restart@example.com", amount: 5 } });
    await call("POST", "/dev/fault/restart", { body: { seconds: 0.4 } });
    await sleep(100);
    await assert.rejects(fetch(`${server.url}/desktop/state`));
    await sleep(500);
    assert.equal((await call("GET", "/desktop/state", { token })).body.gold, 1205);
  });
});
