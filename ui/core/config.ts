// Addresses fixed when the page is built: the game backend (REST and live
// channel) and the game web site (its settings page makes Companion Codes).

const DEFAULT_ORIGIN = "http://127.0.0.1:47800";

function origin(value: string | undefined): string {
  const text = (value ?? "").trim();
  return (text || DEFAULT_ORIGIN).replace(/\/+$/, "");
}

export const BACKEND_URL: string = origin(import.meta.env.VITE_BACKEND_URL);
export const WEBSITE_URL: string = origin(import.meta.env.VITE_WEBSITE_URL);
