// What a screen reader is told as news: failures (at once, interrupting)
// and quieter events such as gold received or a panel opened. The two live
// regions are there from the start, since a reader follows changes inside a
// region it already knows, not regions that appear with their text.
import { useSyncExternalStore } from "react";
import { Store } from "../core";

interface Message {
  text: string;
  /** Counts the messages, so that the same text twice is news twice. */
  serial: number;
}

interface Announcements {
  polite: Message | null;
  assertive: Message | null;
}

const announcements = new Store<Announcements>({ polite: null, assertive: null });
let serial = 0;

/** Tells `text` to a screen reader; "assertive" interrupts what it is saying. */
export function announce(text: string, urgency: "polite" | "assertive" = "polite"): void {
  if (!text) return;
  announcements.set({ [urgency]: { text, serial: ++serial } });
}

/** Forgets what was said (a test's fresh start). */
export function clearAnnouncements(): void {
  announcements.set({ polite: null, assertive: null });
}

// Each message is a new block in its region: the web engine tells a screen
// reader of elements added to a live region, not of text changed in one.
// The quiet region is a plain live region, not a "status" one: Orca hands
// the events of a status bar to the window's own toolkit, never to its web
// support, and so says nothing of them.
function Region({ message, urgent }: { message: Message | null; urgent: boolean }) {
  const kind = urgent ? { role: "alert" } : { "aria-live": "polite" as const };
  return (
    <div className="sr-only" {...kind} aria-atomic="true">
      {message && <div key={message.serial}>{message.text}</div>}
    </div>
  );
}

export function Announcer() {
  const { polite, assertive } = useSyncExternalStore(announcements.subscribe, announcements.get);
  return (
    <>
      <Region message={polite} urgent={false} />
      <Region message={assertive} urgent />
    </>
  );
}
