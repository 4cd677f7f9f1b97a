// The session: logging in and out, expiry, and what the page remembers about
// the current session but never shows.
import { failureMessage } from "./api";
import { login } from "./endpoints";
import type { LiveChannel } from "./live";
import { pageStore } from "./store";
import { clearDeviceToken } from "./token";

/** Lives as long as one session (or one logged-out stretch). Late answers
 *  from an earlier session compare against `currentSession()` and are dropped. */
export interface SessionMemory {
  /** Whether the held game state was fetched in this session. */
  stateIsCurrent: boolean;
  liveChannel: LiveChannel | null;
  lastKnownGold: number | null;
  wasInFlight: boolean;
}

const freshMemory = (): SessionMemory => ({ stateIsCurrent: false, liveChannel: null, lastKnownGold: null, wasInFlight: false });

let current: SessionMemory = freshMemory();

export function currentSession(): SessionMemory {
  return current;
}

/** Forgets everything remembered (page start, tests). */
export function resetSessionMemory(): void {
  current = freshMemory();
}

/** The only writer of the session flag. A change starts a new session
 *  memory; what is known about the player (gold, flight) carries over unless
 *  `forgetPlayer`. */
export function setSessionFlag(session: boolean, forgetPlayer = false): void {
  if (pageStore.get().session === session) {
    if (forgetPlayer) Object.assign(current, { lastKnownGold: null, wasInFlight: false });
    return;
  }
  const { lastKnownGold, wasInFlight } = current;
  current = forgetPlayer ? freshMemory() : { ...freshMemory(), lastKnownGold, wasInFlight };
  pageStore.set({ session });
}

/** The login form's action: sends the trimmed fields and stores the token.
 *  Resolves to null on success, or to the text to show. */
export async function loginAction(email: string, code: string): Promise<string | null> {
  try {
    await login(email.trim(), code.trim());
    return null;
  } catch (error) {
    return failureMessage(error, "Login failed");
  }
}

/** The login view's `onDone`: the page now counts as logged in. */
export function beginSession(): void {
  setSessionFlag(true);
}

/** Back to the login view. The live channel is closed so that the next login
 *  joins that player's room. On expiry the game state survives; a logout also
 *  forgets the token, the state and the open panel. */
export function endSession(reason: "expiry" | "logout"): void {
  const channel = current.liveChannel;
  current.liveChannel = null;
  channel?.disconnect();
  pageStore.set({ live: false });
  if (reason === "logout") {
    clearDeviceToken();
    pageStore.set({ gameState: null, openPanel: null });
  }
  setSessionFlag(false, reason === "logout");
}

export function logout(): void {
  endSession("logout");
}
