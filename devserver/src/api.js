// The REST interface under /desktop/ that the companion calls with its device token.

import { HttpError } from "./game.js";

/**
 * Routes one /desktop/ request. Returns [status, body] or throws HttpError.
 * @param {import("./game.js").Game} game
 */
export function routeDesktop(game, method, path, query, headers, body) {
  if (method === "POST" && path === "/desktop/login") return [200, game.login(body)];

  const player = authenticate(game, headers);
  const m = (re) => path.match(re);
  let match;

  if (method === "GET" && path === "/desktop/state") return [200, game.state(player)];
  if (method === "GET" && path === "/desktop/destinations") return [200, game.destinations(player)];
  if (method === "POST" && path === "/desktop/depart") return [200, game.depart(player, body)];
  if (method === "POST" && path === "/desktop/return") return [200, game.returnHome(player)];
  if (method === "GET" && path === "/desktop/shops") return [200, game.shops(player)];
  if (method === "GET" && (match = m(/^\/desktop\/shop\/([^/]+)$/))) return [200, game.shop(player, match[1])];
  if (method === "POST" && (match = m(/^\/desktop\/shop\/([^/]+)\/buy$/))) return [200, game.buy(player, match[1], body)];
  if (method === "POST" && (match = m(/^\/desktop\/shop\/([^/]+)\/sell$/))) return [200, game.sell(player, match[1], body)];
  if (method === "GET" && path === "/desktop/events") return [200, game.events(player, query.get("page"))];
  if (method === "POST" && path === "/desktop/events/mark-read") return [200, game.markRead(player)];
  if (method === "GET" && path === "/desktop/alarms") return [200, game.listAlarms(player)];
  if (method === "PUT" && path === "/desktop/alarms") return [200, game.saveAlarm(player, body)];
  if (method === "DELETE" && (match = m(/^\/desktop\/alarms\/([^/]+)$/))) return [200, game.deleteAlarm(player, match[1])];

  throw new HttpError(404, `No route for ${method} ${path}`);
}

function authenticate(game, headers) {
  const auth = headers.authorization ?? "";
  const token = auth.startsWith("Bearer ") ? auth.slice(7).trim() : "";
  const player = token ? game.playerForToken(token) : null;
  if (!player) throw new HttpError(401, "Unauthenticated");
  return player;
}
