// The local Nebulark game server: REST under /desktop/, the Socket.IO live
// channel, the update endpoint and the web site's settings page.
//
//   node src/server.js [--port 47800] [--host 127.0.0.1] [--time-scale 1]
//                      [--updates <folder>] [--archive-pause <ms>] [--dev-controls]

import http from "node:http";
import { pathToFileURL } from "node:url";
import { Server as SocketServer } from "socket.io";
import { routeDesktop } from "./api.js";
import { Game, HttpError } from "./game.js";
import { landingPage, settingsPage } from "./pages.js";
import { serveArchive, updateManifest } from "./updates.js";
import { Faults, answerWithFault } from "./faults.js";

const MAX_BODY = 64 * 1024;

export function parseOptions(argv) {
  const options = { port: 47800, host: "127.0.0.1", timeScale: 1, updates: null, archivePause: 0, devControls: false };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "--port") options.port = Number.parseInt(value(), 10);
    else if (arg === "--host") options.host = value();
    else if (arg === "--time-scale") options.timeScale = Number.parseFloat(value());
    else if (arg === "--updates") options.updates = value();
    else if (arg === "--archive-pause") options.archivePause = Number.parseInt(value(), 10);
    else if (arg === "--dev-controls") options.devControls = true;
    else throw new Error(`unknown option ${arg}`);
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) throw new Error("bad --port");
  if (!(options.timeScale > 0)) throw new Error("bad --time-scale");
  return options;
}

/** Starts the server; resolves with { url, game, close } once it listens. */
export async function startServer(options) {
  const httpServer = http.createServer();
  const faults = new Faults();
  const io = new SocketServer(httpServer, {
    path: "/socket.io/",
    serveClient: false,
    cors: { origin: true },
    allowRequest: (req, callback) => callback(null, !faults.liveRefused()),
  });
  const game = new Game({
    timeScale: options.timeScale,
    push: (playerId, event, payload) => io.to(`player_${playerId}`).emit(event, payload),
  });

  // The companion sends no credentials on the live channel, so a room is
  // joined by name alone; only well-formed player rooms are accepted.
  io.on("connection", (socket) => {
    socket.on("joinRoom", (room) => {
      if (typeof room === "string" && /^player_\d+$/.test(room)) socket.join(room);
    });
  });

  // What the benchmark divides the client's CPU time by.
  const counts = { desktop: 0 };

  let baseUrl = "";
  httpServer.on("request", (req, res) => {
    handle(req, res).catch((err) => {
      if (!res.headersSent) sendJson(res, 500, { message: "Internal error" });
      else res.destroy();
      console.error(err);
    });
  });

  async function handle(req, res) {
    const url = new URL(req.url, "http://localhost");
    const method = req.method ?? "GET";
    const path = url.pathname;

    if (path.startsWith("/desktop/update/") && method === "GET") {
      const parts = path.split("/");
      if (parts.length !== 6) return sendJson(res, 404, { message: "Not found" });
      const [status, manifest] = await updateManifest(options.updates, baseUrl, parts[5]);
      if (status === 204) {
        res.writeHead(204);
        return res.end();
      }
      return sendJson(res, status, manifest);
    }
    if (path.startsWith("/updates/") && method === "GET") {
      if (await serveArchive(options.updates, decodeURIComponent(path.slice(9)), res, options.archivePause)) return;
      return sendJson(res, 404, { message: "Not found" });
    }
    if (path.startsWith("/desktop/")) {
      counts.desktop++;
      const fault = options.devControls ? faults.restFault() : null;
      if (fault && (await answerWithFault(fault, res))) return;
      let body;
      try {
        body = await readJsonBody(req);
        const [status, result] = routeDesktop(game, method, path, url.searchParams, req.headers, body);
        return sendJson(res, status, result);
      } catch (err) {
        if (err instanceof HttpError) return sendJson(res, err.status, err.body);
        throw err;
      }
    }
    if (path === "/" && method === "GET") return sendHtml(res, landingPage());
    if (path === "/settings" && method === "GET") return sendHtml(res, settingsPage(game));
    if (path === "/settings/new-code" && method === "POST") {
      game.newCompanionCode();
      return sendHtml(res, settingsPage(game, "A new Companion Code was generated."));
    }
    if (path === "/settings/revoke" && method === "POST") {
      const n = game.revokeTokens();
      return sendHtml(res, settingsPage(game, `Signed out ${n} companion device${n === 1 ? "" : "s"}.`));
    }
    if (options.devControls && path === "/dev/requests" && method === "GET") return sendJson(res, 200, counts);
    if (options.devControls && path === "/dev/player" && method === "GET") {
      const player = game.playersByEmail.get((url.searchParams.get("email") ?? "").trim().toLowerCase());
      if (!player) return sendJson(res, 404, { message: "No such player" });
      return sendJson(res, 200, { gold: player.gold, status: player.status });
    }
    if (options.devControls && path.startsWith("/dev/fault/") && method === "POST") {
      return faultControl(res, path.slice(11), await readJsonBody(req));
    }
    if (options.devControls && path.startsWith("/dev/") && method === "POST") {
      return devControl(res, path, await readJsonBody(req));
    }
    sendJson(res, 404, { message: "Not found" });
  }

  // Test hooks, only with --dev-controls: what the real game does on its own
  // schedule (bounties, status changes, news) made to happen on request.
  function devControl(res, path, body) {
    const player = game.playersByEmail.get(String(body?.email ?? "").trim().toLowerCase());
    if (!player) return sendJson(res, 404, { message: "No such player" });
    if (path === "/dev/gold") {
      game.changeGold(player, Number(body.amount) || 0);
    } else if (path === "/dev/status") {
      game.setStatus(player, String(body.status));
    } else if (path === "/dev/event") {
      game.addEvent(player, String(body.description));
    } else if (path === "/dev/revoke") {
      game.revokeTokens(player.email);
    } else {
      return sendJson(res, 404, { message: "Not found" });
    }
    return sendJson(res, 200, { ok: true, gold: player.gold, status: player.status });
  }

  // The soak's faults: REST answers gone wrong, the live channel dropped, the
  // whole server away for a while.
  function faultControl(res, what, body) {
    const seconds = Number(body?.seconds);
    if (!(seconds >= 0)) return sendJson(res, 422, { message: "seconds must be a number" });
    if (what === "rest") {
      try {
        faults.setRest(String(body.kind), seconds);
      } catch (err) {
        return sendJson(res, 422, { message: err.message });
      }
    } else if (what === "live") {
      faults.dropLive(seconds);
      dropLiveConnections();
    } else if (what === "restart") {
      // Answered first; then every connection goes and nothing listens until
      // the time is up.
      res.on("finish", () => {
        dropLiveConnections();
        httpServer.close();
        httpServer.closeAllConnections?.();
        restartTimer = setTimeout(() => httpServer.listen(listenPort, options.host), seconds * 1000);
      });
    } else {
      return sendJson(res, 404, { message: "Not found" });
    }
    return sendJson(res, 200, { ok: true });
  }

  let restartTimer = null;

  // The transport goes without a Socket.IO DISCONNECT, as when the network
  // drops, so clients try to connect again.
  function dropLiveConnections() {
    for (const client of Object.values(io.engine.clients)) client.close();
  }

  // Arrivals, repairs and news happen on time even while nobody asks.
  const ticker = setInterval(() => game.settleAll(), 1000);

  await new Promise((resolve, reject) => {
    httpServer.once("error", reject);
    httpServer.listen(options.port, options.host, resolve);
  });
  const { port } = httpServer.address();
  const listenPort = port;
  baseUrl = `http://${options.host}:${port}`;
  return {
    url: baseUrl,
    game,
    close: () =>
      new Promise((resolve) => {
        clearInterval(ticker);
        clearTimeout(restartTimer);
        io.close();
        httpServer.close(() => resolve());
        httpServer.closeAllConnections?.();
      }),
  };
}

function readJsonBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new HttpError(413, "Request body too large"));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => {
      const text = Buffer.concat(chunks).toString("utf8");
      if (!text) return resolve(undefined);
      try {
        resolve(JSON.parse(text));
      } catch {
        reject(new HttpError(400, "Body is not valid JSON"));
      }
    });
    req.on("error", reject);
  });
}

function sendJson(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, { "content-type": "application/json", "content-length": Buffer.byteLength(text) });
  res.end(text);
}

function sendHtml(res, html) {
  res.writeHead(200, { "content-type": "text/html; charset=utf-8", "content-length": Buffer.byteLength(html) });
  res.end(html);
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  let options;
  try {
    options = parseOptions(process.argv.slice(2));
  } catch (err) {
    console.error(err.message);
    process.exit(2);
  }
  const server = await startServer(options);
  console.log(`Nebulark local game server on ${server.url}`);
  console.log(`Companion Code: ${server.game.companionCode} (also on ${server.url}/settings)`);
  const stop = () => {
    // Open live connections must not keep the process alive.
    setTimeout(() => process.exit(0), 2000).unref();
    server.close().then(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}
