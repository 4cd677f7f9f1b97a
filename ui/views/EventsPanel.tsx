// The pilot's event log (page 1), with unread marks and "Mark all read".
import { useLayoutEffect, useMemo, useRef, useState } from "react";
import {
  formatRelativeTime,
  getEvents,
  markEventsRead,
  nextRelativeTimeChange,
  useRedrawAt,
  type GameEvent,
} from "../core";
import { useFreshName } from "./freshName";
import { busyProps, EmptyNote, ErrorBox, LoadingNote } from "./Notes";
import { usePanelAction } from "./usePanelAction";
import { usePanelData } from "./usePanelData";
import { sanitizeDescription } from "./sanitizeDescription";

function EventRow({ event, now }: { event: GameEvent; now: number }) {
  const description = useMemo(() => sanitizeDescription(event.description), [event.description]);
  const unread = event.read !== true;
  const age = formatRelativeTime(event.date_added, now);
  // The description's text as shown (links with their hosts), for the name.
  const shown = useRef<HTMLDivElement>(null);
  const [text, setText] = useState("");
  useLayoutEffect(() => {
    const seen = (shown.current?.textContent ?? "").replace(/\s+/g, " ").trim();
    if (seen !== text) setText(seen);
  });
  // Tab stops at each entry, which is read as one phrase: whether it is
  // unread, the description, its age. An article in a feed, since Orca
  // passes over a focused list item that has parts (its links) of its own.
  const name = `${unread ? "Unread: " : ""}${text}, ${age}`;
  const fresh = useFreshName(name);
  return (
    <div
      key={fresh.key}
      ref={fresh.ref}
      onBlur={fresh.onBlur}
      className={unread ? "event-row unread" : "event-row"}
      role="article"
      tabIndex={0}
      aria-label={name}
    >
      {/* The accent border says "unread" to the eye; this says it to the ear. */}
      {unread && <span className="sr-only">Unread: </span>}
      <div className="event-desc" ref={shown}>
        {description}
      </div>
      <div className="muted tiny">{age}</div>
    </div>
  );
}

/** The next moment any shown age changes, or null. */
function nextAgeChange(events: GameEvent[] | null, now: number): number | null {
  let next: number | null = null;
  for (const event of events ?? []) {
    const at = nextRelativeTimeChange(event.date_added, now);
    if (at !== null && (next === null || at < next)) next = at;
  }
  return next;
}

interface Props {
  onChanged: () => unknown;
  unread?: number | null;
  onCleared: () => void;
}

export function EventsPanel({ onChanged, unread, onCleared }: Props) {
  const action = usePanelAction();
  const { busy, error, run } = action;
  const log = usePanelData<GameEvent[]>({
    request: async () => (await getEvents(1)).events ?? [],
    loadOnOpen: true,
    errors: action,
    failureText: "Could not load events",
    clearErrorFirst: true,
  });
  const events = log.data;
  const marking = busy !== null;
  // Ages move on by themselves while the panel is open: one timer, set for
  // the next moment a shown age changes (no timer once the panel closes).
  const now = Date.now();
  useRedrawAt(nextAgeChange(events, now));

  const markAllRead = () =>
    run(
      "mark",
      async () => {
        await markEventsRead();
        onCleared();
        log.setData((list) => list && list.map((e) => ({ ...e, read: true })));
        await log.load();
        void onChanged();
      },
      "Failed",
    );

  if (!events && !error) return <LoadingNote label="Loading events…" />;

  const hasUnread = (unread ?? 0) > 0 || (events ?? []).some((e) => e.read !== true);
  return (
    <div className="panel scroll">
      <div className="shop-head">
        <span className="row-title">Events</span>
        <button
          type="button"
          className="ghost tiny"
          disabled={marking || !hasUnread}
          onClick={markAllRead}
          {...busyProps(marking, "Mark all read")}
        >
          {marking ? "…" : "Mark all read"}
        </button>
      </div>
      <ErrorBox text={error} />
      {events && events.length === 0 && <EmptyNote text="No events yet." />}
      {events && events.length > 0 && (
        <div className="event-list" role="feed" aria-label="Events">
          {events.map((e) => (
            <EventRow key={e.id} event={e} now={now} />
          ))}
        </div>
      )}
    </div>
  );
}
