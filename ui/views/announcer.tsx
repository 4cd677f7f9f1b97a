// News a screen reader is told without the focus moving: gold received, a
// panel opened. The live region is there from the start, since a reader
// follows changes inside a region it already knows, not regions that appear
// with their text. (Orca's WebKitGTK support follows none; failures take the
// focus instead, see ErrorBox.)
import { useSyncExternalStore } from "react";
import { Store } from "../core";

interface Message {
  text: string;
  /** Counts the messages, so that the same text twice is news twice. */
  serial: number;
}

const news = new Store<{ message: Message | null }>({ message: null });
let serial = 0;

export function announce(text: string): void {
  if (text) news.set({ message: { text, serial: ++serial } });
}

/** Forgets what was said (a test's fresh start). */
export function clearAnnouncements(): void {
  news.set({ message: null });
}

// Each message is a new block in the region: the web engine tells a reader
// of elements added to a live region, not of text changed in one. A plain
// live region, not a "status" one: Orca hands the events of a status bar to
// the window's own toolkit, never to its web support.
export function Announcer() {
  const { message } = useSyncExternalStore(news.subscribe, news.get);
  return (
    <div className="sr-only" aria-live="polite" aria-atomic="true">
      {message && <div key={message.serial}>{message.text}</div>}
    </div>
  );
}
