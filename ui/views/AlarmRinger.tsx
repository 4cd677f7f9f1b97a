// The pulsing strip at the top of the shell while an alarm rings. What a
// screen reader hears when it starts is `ringerAnnouncement`, spoken by a live
// region of the root view that is there before any alarm rings.
import { useEffect, useRef, type RefObject } from "react";

export interface RingingAlarm {
  label: string;
}

interface Props {
  alarm: RingingAlarm;
  queued: number;
  /** Why the alarm rings again (its snooze was not saved), if it does. */
  error?: string | null;
  onSnooze: () => void;
  onDismiss: () => void;
}

export function ringerAnnouncement(alarm: RingingAlarm, queued: number, error?: string | null): string {
  let text = `Alarm: ${alarm.label}`;
  if (queued > 0) text += `, ${queued} more waiting`;
  if (error) text += `. ${error}`;
  return text;
}

/** While the page has the keyboard (at the start, or once the window is
 *  brought forward), focus moves to the ringer's first action; when the
 *  ringer goes, focus returns to where it was. */
function useRingerFocus(root: RefObject<HTMLElement | null>, first: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const strip = root.current;
    let taken = false;
    let returnTo: HTMLElement | null = null;
    const take = () => {
      if (taken || !document.hasFocus()) return;
      taken = true;
      const active = document.activeElement;
      if (active instanceof HTMLElement && active !== document.body && !strip?.contains(active)) returnTo = active;
      first.current?.focus();
    };
    take();
    window.addEventListener("focus", take);
    return () => {
      window.removeEventListener("focus", take);
      if (!taken) return;
      // Only when focus is still the ringer's, or went with it.
      const active = document.activeElement;
      if (active && active !== document.body && !strip?.contains(active)) return;
      const target = returnTo?.isConnected ? returnTo : document.querySelector<HTMLElement>("main.shell button");
      target?.focus();
    };
  }, [root, first]);
}

export function AlarmRinger({ alarm, queued, error, onSnooze, onDismiss }: Props) {
  const root = useRef<HTMLDivElement>(null);
  const snooze = useRef<HTMLButtonElement>(null);
  useRingerFocus(root, snooze);
  return (
    <div className="alarm-ringer" role="group" aria-label={`Alarm: ${alarm.label}`} ref={root}>
      <div className="alarm-ring-info">
        <span className="alarm-ring-icon" aria-hidden="true">
          ⏰
        </span>
        <div className="alarm-ring-text">
          <span className="alarm-ring-label">{alarm.label}</span>
          {error && <span className="alarm-ring-error">{error}</span>}
        </div>
        {queued > 0 && (
          <span className="alarm-ring-more" title={`${queued} more waiting`}>
            +{queued}
          </span>
        )}
      </div>
      <div className="alarm-ring-actions">
        <button type="button" className="alarm-snooze" ref={snooze} onClick={onSnooze}>
          Snooze 5m
        </button>
        <button type="button" className="alarm-dismiss" onClick={onDismiss}>
          Dismiss
        </button>
      </div>
    </div>
  );
}
