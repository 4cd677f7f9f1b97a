// Logging in and out.
import { failureMessage } from "./api";
import { login } from "./endpoints";
import { memories, pageStore, setSessionFlag } from "./store";
import { clearDeviceToken } from "./token";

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

export function logout(): void {
  const channel = memories.liveChannel;
  memories.liveChannel = null;
  channel?.disconnect();
  pageStore.set({ live: false });
  clearDeviceToken();
  pageStore.set({ gameState: null });
  pageStore.set({ openPanel: null });
  setSessionFlag(false);
  memories.lastKnownGold = null;
  memories.wasInFlight = false;
}
