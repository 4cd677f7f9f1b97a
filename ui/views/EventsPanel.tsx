// The pilot's event log (page 1), with unread marks and "Mark all read".
import { useEffect, useMemo, useState } from "react";
import { formatRelativeTime, getEvents, markEventsRead, type GameEvent, failureMessage } from "../core";
import { EmptyNote, ErrorBox, LoadingNote } from "./Notes";
import { sanitizeDescription } from "./sanitizeDescription";

function EventRow({ event }: { event: GameEvent }) {
  const description = useMemo(() => sanitizeDescription(event.description), [event.description]);
  return (
    <div className={event.read === true ? "event-row" : "event-row unread"}>
      <div className="event-desc">{description}</div>
      <div className="muted tiny">{formatRelativeTime(event.date_added)}</div>
    </div>
  );
}

interface Props {
  onChanged: () => unknown;
  unread?: number | null;
  onCleared: () => void;
}

export function EventsPanel({ onChanged, unread, onCleared }: Props) {
  const [events, setEvents] = useState<GameEvent[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [marking, setMarking] = useState(false);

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

  async function markAllRead() {
    setMarking(true);
    try {
      await markEventsRead();
      onCleared();
      setEvents((list) => list && list.map((e) => ({ ...e, read: true })));
      await load();
      void onChanged();
    } catch (e) {
      setError(failureMessage(e, "Failed"));
    } finally {
      setMarking(false);
    }
  }

  if (!events && !error) return <LoadingNote label="Loading events…" />;

  const hasUnread = (unread ?? 0) > 0 || (events ?? []).some((e) => e.read !== true);
  return (
    <div className="panel scroll">
      <div className="shop-head">
        <span className="row-title">Events</span>
        <button type="button" className="ghost tiny" disabled={marking || !hasUnread} onClick={markAllRead}>
          {marking ? "…" : "Mark all read"}
        </button>
      </div>
      <ErrorBox text={error} />
      {events && events.length === 0 && <EmptyNote text="No events yet." />}
      {events?.map((e) => <EventRow key={e.id} event={e} />)}
    </div>
  );
}
