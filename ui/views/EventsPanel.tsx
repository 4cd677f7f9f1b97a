// The pilot's event log (page 1), with unread marks and "Mark all read".
import { useEffect, useMemo, useState } from "react";
import {
  failureMessage,
  formatRelativeTime,
  getEvents,
  markEventsRead,
  nextRelativeTimeChange,
  useRedrawAt,
  type GameEvent,
} from "../core";
import { busyProps, EmptyNote, ErrorBox, LoadingNote } from "./Notes";
import { usePanelAction } from "./usePanelAction";
import { sanitizeDescription } from "./sanitizeDescription";

function EventRow({ event, now }: { event: GameEvent; now: number }) {
  const description = useMemo(() => sanitizeDescription(event.description), [event.description]);
  const unread = event.read !== true;
  return (
    <div className={unread ? "event-row unread" : "event-row"} role="listitem">
      {/* The accent border says "unread" to the eye; this says it to the ear. */}
      {unread && <span className="sr-only">Unread: </span>}
      <div className="event-desc">{description}</div>
      <div className="muted tiny">{formatRelativeTime(event.date_added, now)}</div>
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
  const [events, setEvents] = useState<GameEvent[] | null>(null);
  const { busy, error, setError, run } = usePanelAction();
  const marking = busy !== null;
  // Ages move on by themselves while the panel is open: one timer, set for
  // the next moment a shown age changes (no timer once the panel closes).
  const now = Date.now();
  useRedrawAt(nextAgeChange(events, now));

  async function load() {
    try {
      const page = await getEvents(1);
      setEvents(page.events ?? []);
      setError(null);
    } catch (e) {
      setError(failureMessage(e, "Could not load events"));
    }
  }

  useEffect(() => {
    void load();
  }, []);

  const markAllRead = () =>
    run(
      "mark",
      async () => {
        await markEventsRead();
        onCleared();
        setEvents((list) => list && list.map((e) => ({ ...e, read: true })));
        await load();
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
        <div className="event-list" role="list" aria-label="Events">
          {events.map((e) => (
            <EventRow key={e.id} event={e} now={now} />
          ))}
        </div>
      )}
    </div>
  );
}
