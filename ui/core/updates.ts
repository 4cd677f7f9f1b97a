// The update flow: an update found at page start installs at once; every six
// hours the page looks again and only offers what it finds.
import { failureMessage } from "./api";
import { Channel, invoke } from "./host";
import type { UpdateOffer } from "./records";
import { pageStore } from "./store";

export const UPDATE_CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;

export type ProgressCallback = (percent: number | null) => void;

interface UpdateRecord {
  rid: number;
  version: string;
  body?: string | null;
}

type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data?: { chunkLength?: number } }
  | { event: "Finished"; data?: unknown };

/** Follows the download's events and turns them into whole percentages. */
export function progressTracker(progress: ProgressCallback): (message: DownloadEvent) => void {
  let total = 0;
  let done = 0;
  return (message) => {
    switch (message.event) {
      case "Started":
        total = message.data?.contentLength ?? 0;
        progress(total !== 0 ? 0 : null);
        break;
      case "Progress":
        done += message.data?.chunkLength ?? 0;
        progress(total !== 0 ? Math.min(100, Math.round((done / total) * 100)) : null);
        break;
      case "Finished":
        progress(100);
        break;
    }
  };
}

// Each offer has a host-side record; closing it lets the host forget it (a
// download already running goes on).
function closeOffer(offer: UpdateOffer | null): void {
  if (offer) invoke("resource_close", { rid: offer.rid }).catch(() => {});
}

/** Downloads and installs `offer`, then restarts the program. */
async function install(offer: UpdateOffer, progress: ProgressCallback): Promise<void> {
  const channel = new Channel<DownloadEvent>(progressTracker(progress));
  try {
    await invoke("download_and_install_update", { rid: offer.rid, onEvent: channel });
  } finally {
    channel.close();
  }
  await invoke("restart_app");
}

/** Asks the host for an update; none on any failure. */
export async function findUpdate(): Promise<UpdateOffer | null> {
  try {
    const record = await invoke<UpdateRecord | null>("check_for_update", {});
    return record && typeof record === "object" ? { rid: record.rid, version: record.version, notes: record.body ?? null } : null;
  } catch {
    return null;
  }
}

async function runInstall(offer: UpdateOffer): Promise<void> {
  pageStore.set({ updating: true, updateProgress: 0 });
  try {
    await install(offer, (updateProgress) => pageStore.set({ updateProgress }));
  } catch (error) {
    pageStore.set({ errorBanner: failureMessage(error, "Update failed"), updating: false });
  }
}

/** The menu's install action. */
export async function installUpdate(): Promise<void> {
  const { updateOffer, updating } = pageStore.get();
  if (!updateOffer || updating) return;
  await runInstall(updateOffer);
}

/** Page start: install what is found now, then check again every six hours.
 *  Returns the function that stops the periodic check. */
export function startUpdateFlow(): () => void {
  let live = true;
  void findUpdate().then((update) => {
    if (!update) return;
    if (!live) return closeOffer(update);
    pageStore.set({ updateOffer: update });
    return runInstall(update);
  });
  const timer = setInterval(() => {
    void findUpdate().then((update) => {
      if (!live) return closeOffer(update);
      // Every check makes a new host-side record; the one it replaces goes.
      const previous = pageStore.get().updateOffer;
      pageStore.set({ updateOffer: update });
      if (previous !== update) closeOffer(previous);
    });
  }, UPDATE_CHECK_INTERVAL_MS);
  return () => {
    live = false;
    clearInterval(timer);
  };
}

/** The updating screen's line: "Updating to v1.2.3… 40%". */
export function updatingText(offer: UpdateOffer | null, progress: number | null): string {
  let text = "Updating";
  if (offer?.version) text += " to v" + offer.version;
  text += "…";
  if (progress !== null && progress !== undefined) text += " " + progress + "%";
  return text;
}
