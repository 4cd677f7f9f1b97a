// The game web site's pages the companion links to: the landing page and the
// settings page that shows the Companion Code.

import { escapeHtml } from "./game.js";

const STYLE = `body{font:15px system-ui,sans-serif;background:#0b1020;color:#e8ecf6;max-width:40rem;margin:3rem auto;padding:0 1rem}
a{color:#8fb3ff}code{font-size:1.6rem;letter-spacing:.2em;background:#1b2340;padding:.3rem .7rem;border-radius:6px}
button{font:inherit;padding:.3rem .8rem;border-radius:6px;border:1px solid #445;background:#1b2340;color:inherit;cursor:pointer}`;

function page(title, body) {
  return `<!doctype html><html lang="en"><head><meta charset="UTF-8"><title>${escapeHtml(title)}</title><style>${STYLE}</style></head><body>${body}</body></html>`;
}

export function landingPage() {
  return page("Nebulark", `<h1>Nebulark</h1><p>The idle space game. This is the local game server for development.</p>
<p><a href="/settings">Settings</a> — get a Companion Code for the desktop companion.</p>`);
}

export function settingsPage(game, notice = "") {
  return page("Nebulark — Settings", `<h1>Settings</h1>
${notice ? `<p role="status">${escapeHtml(notice)}</p>` : ""}
<h2>Desktop companion</h2>
<p>Sign in to Nebulark Companion with your account's e-mail address and this Companion Code:</p>
<p><code id="companion-code">${escapeHtml(game.companionCode)}</code></p>
<form method="post" action="/settings/new-code"><button>Generate a new code</button></form>
<h2>Signed-in devices</h2>
<form method="post" action="/settings/revoke"><button>Sign out all companion devices</button></form>`);
}
