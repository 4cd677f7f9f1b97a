// The device token: kept by the host in the desktop's credential store and
// held here in memory. A token left in local storage by an older page is
// moved into the credential store once.
import { invoke } from "./host";

const LEGACY_KEY = "nebulark.deviceToken";

let token: string | null = null;

function legacyToken(): string | null {
  try {
    return window.localStorage.getItem(LEGACY_KEY);
  } catch {
    return null;
  }
}

/** Loads the token once at page start, before the root view shows. */
export async function loadTokenStore(): Promise<void> {
  token = null;
  try {
    const legacy = legacyToken();
    if (legacy !== null) {
      await invoke("write_device_token", { token: legacy });
      window.localStorage.removeItem(LEGACY_KEY);
      token = legacy;
      return;
    }
    const stored = await invoke<string | null>("read_device_token");
    token = typeof stored === "string" ? stored : null;
  } catch {
    token = null;
  }
}

export function loadDeviceToken(): string | null {
  return token;
}

/** Holds the token and writes it to the credential store. A refused write
 *  keeps the session for this page's life; the next start asks for a login. */
export async function storeDeviceToken(value: string): Promise<void> {
  token = value;
  await invoke("write_device_token", { token: value }).catch(() => {});
}

/** Forgets the token. With `onlyIf`, only when the token is still that one:
 *  an answer to a request sent before a new sign-in must not undo it. */
export function clearDeviceToken(onlyIf?: string | null): void {
  if (onlyIf !== undefined && token !== onlyIf) return;
  token = null;
  invoke("delete_device_token").catch(() => {});
}
