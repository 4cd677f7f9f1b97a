// @vitest-environment node
// The live channel against a real Socket.IO server on loopback; frames are
// read on the server side as they arrive.
import { createServer, type Server as HttpServer } from "node:http";
import type { AddressInfo } from "node:net";

import { Server } from "socket.io";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { type LiveChannel, openLiveChannel, reconnectDelay } from "./live";

const PACKET_CODES: Record<string, string> = { open: "0", close: "1", ping: "2", pong: "3", message: "4" };

interface Connection {
  url: string;
  frames: string[];
  at: number;
}

let http: HttpServer;
let server: Server;
let url: string;
let connections: Connection[];
let channel: LiveChannel | null;
let log: string[];

beforeEach(async () => {
  connections = [];
  log = [];
  channel = null;
  http = createServer();
  server = new Server(http, { transports: ["websocket"] });
  server.engine.on("connection", (conn: any) => {
    const connection: Connection = { url: conn.request.url, frames: [], at: Date.now() };
    connections.push(connection);
    conn.on("packet", (packet: { type: string; data?: unknown }) => {
      connection.frames.push(PACKET_CODES[packet.type] + (packet.data ?? ""));
    });
  });
  await new Promise<void>((resolve) => http.listen(0, "127.0.0.1", resolve));
  url = `http://127.0.0.1:${(http.address() as AddressInfo).port}`;
  // 0.2 draws the shortest side of the spread: the first retry after 900 ms.
  vi.spyOn(Math, "random").mockReturnValue(0.2);
});

afterEach(async () => {
  channel?.disconnect();
  vi.restoreAllMocks();
  await new Promise<void>((resolve) => server.close(() => resolve()));
});

function open(playerId: number | string = 42): LiveChannel {
  channel = openLiveChannel(
    playerId,
    {
      onConnectChange: (connected) => log.push(connected ? "live" : "polling"),
      onGold: (gold) => log.push(`gold ${gold}`),
      onUnreadEvents: (count) => log.push(`unread ${count}`),
      onStatusChanged: () => log.push("status"),
    },
    url,
  );
  return channel;
}

async function until(check: () => boolean, ms = 4000): Promise<void> {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

const joined = (n: number) => () => connections[n]?.frames.includes('42["joinRoom","player_42"]') ?? false;

describe("live channel", () => {
  it("connects, joins the room, applies events in order, rejoins after a lost transport and says goodbye", async () => {
    const sockets: any[] = [];
    server.on("connection", (socket) => sockets.push(socket));
    open();
    await until(joined(0));
    expect(connections[0].url).toBe("/socket.io/?EIO=4&transport=websocket");
    expect(connections[0].frames).toEqual(["40", '42["joinRoom","player_42"]']);
    expect(log).toEqual(["live"]);

    sockets[0].emit("gold_update", { newGold: 1500 });
    sockets[0].emit("unread_events_count", { count: 3 });
    sockets[0].emit("player_status_changed", { status: "Traveling" });
    sockets[0].emit("something_else", {});
    sockets[0].emit("gold_update", {});
    await until(() => log.length >= 5);
    expect(log).toEqual(["live", "gold 1500", "unread 3", "status", "gold null"]);

    const lostAt = Date.now();
    sockets[0].conn.close();
    await until(joined(1));
    expect(connections[1].at - lostAt).toBeGreaterThanOrEqual(850);
    expect(connections[1].at - lostAt).toBeLessThan(1500);
    expect(connections[1].url).toBe("/socket.io/?EIO=4&transport=websocket");
    expect(connections[1].frames).toEqual(["40", '42["joinRoom","player_42"]']);
    await until(() => log.at(-1) === "live");
    expect(log.slice(5)).toEqual(["polling", "live"]);

    const reasons: string[] = [];
    sockets[1].on("disconnect", (reason: string) => reasons.push(reason));
    channel!.disconnect();
    await until(() => reasons.length > 0);
    expect(connections[1].frames.at(-1)).toBe("41");
    expect(reasons).toEqual(["client namespace disconnect"]);
    expect(log.at(-1)).toBe("polling");
  });

  it.each([
    ["a refused CONNECT", () => server.use((_socket, next) => next(new Error("not allowed")))],
    ["a server DISCONNECT", () => server.on("connection", (socket) => setTimeout(() => socket.disconnect(), 50))],
  ])("ends for good after %s", async (_case, arrange) => {
    arrange();
    open();
    await until(() => log.includes("polling"));
    await new Promise((resolve) => setTimeout(resolve, 1200));
    expect(connections).toHaveLength(1);
    expect(log.at(-1)).toBe("polling");
  });
});

describe("reconnectDelay", () => {
  it.each([
    [0, 0.2, 900], // even tenth: below the base
    [0, 0.35, 1175], // odd tenth: above the base
    [0, 0.999, 1499],
    [1, 0.2, 1800],
    [1, 0.999, 2999],
    [2, 0.0, 4000],
    [2, 0.45, 3100],
    [2, 0.55, 5000],
    [3, 0.0, 5000],
    [3, 0.99, 5000],
    [10, 0.2, 5000],
    [5000, 0.2, 5000], // a long outage neither overflows nor drops to zero
  ])("attempt %i with draw %s waits %i ms", (attempt, random, delay) => {
    expect(reconnectDelay(attempt, random)).toBe(delay);
  });
});
