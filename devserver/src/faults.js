// Faults on request, for the soak benchmark (only with --dev-controls): for a
// while every /desktop/ answer is a 500, malformed JSON or 10 s late; the live
// channel drops and is refused; or the server goes away and comes back, its
// game state kept as a real server's database would keep it.

export const FAULT_KINDS = ["error", "malformed", "delay"];
export const DELAY_MS = 10000;

export class Faults {
  constructor(now = () => Date.now()) {
    this.now = now;
    this.rest = null; // { kind, until }
    this.liveDownUntil = 0;
  }

  /** Starts a REST fault of `kind` for `seconds`; "none" ends the current one. */
  setRest(kind, seconds) {
    if (kind === "none") {
      this.rest = null;
      return;
    }
    if (!FAULT_KINDS.includes(kind)) throw new Error(`unknown fault ${kind}`);
    this.rest = { kind, until: this.now() + seconds * 1000 };
  }

  /** The REST fault in force, or null. */
  restFault() {
    if (this.rest && this.now() >= this.rest.until) this.rest = null;
    return this.rest ? this.rest.kind : null;
  }

  dropLive(seconds) {
    this.liveDownUntil = this.now() + seconds * 1000;
  }

  liveRefused() {
    return this.now() < this.liveDownUntil;
  }
}

/** Answers `res` as the fault `kind` says; resolves once answered, or at
 *  once with false when a delay only holds the request back. */
export async function answerWithFault(kind, res) {
  if (kind === "error") {
    const text = JSON.stringify({ message: "Internal error" });
    res.writeHead(500, { "content-type": "application/json", "content-length": Buffer.byteLength(text) });
    res.end(text);
    return true;
  }
  if (kind === "malformed") {
    const text = '{"gold": 12, "status": "Idl';
    res.writeHead(200, { "content-type": "application/json", "content-length": Buffer.byteLength(text) });
    res.end(text);
    return true;
  }
  if (kind === "delay") {
    await new Promise((resolve) => setTimeout(resolve, DELAY_MS));
    return false;
  }
  return false;
}
