// The "🔔＋" button of one timer row with its lead-time menu and the short
// message that tells how setting the alarm went.
import { useEffect, useRef, useState } from "react";
import { createAlarm, type TimerEntry } from "../core";

const OPTIONS: [label: string, leadMinutes: number][] = [
  ["At completion", 0],
  ["1 min before", 1],
  ["5 min before", 5],
];

const MESSAGE_MS = 2500;

interface Props {
  timer: TimerEntry;
  onArmed: () => void;
}

export function AlarmSetter({ timer, onArmed }: Props) {
  const [open, setOpen] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const choice = useRef(0);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  useEffect(() => () => clearTimeout(clearTimer.current), []);

  async function choose(leadMinutes: number) {
    setOpen(false);
    const mine = ++choice.current;
    clearTimeout(clearTimer.current);
    // The message goes 2.5 s after the choice, however long the save takes.
    let expired = false;
    clearTimer.current = setTimeout(() => {
      expired = true;
      if (choice.current === mine) setMessage(null);
    }, MESSAGE_MS);
    let text: string;
    try {
      const result = await createAlarm(timer, leadMinutes);
      text = result.ok ? "Alarm set" : result.reason === "passed" ? "Too soon" : "Failed";
    } catch {
      text = "Failed";
    }
    if (!expired && choice.current === mine) setMessage(text);
    onArmed();
  }

  return (
    <div className="alarm-set" ref={root}>
      <button
        type="button"
        className="ghost tiny"
        title="Set an alarm for this timer"
        aria-label="Set an alarm for this timer"
        aria-expanded={open}
        onClick={() => {
          setMessage(null);
          setOpen((o) => !o);
        }}
      >
        🔔＋
      </button>
      {open && (
        <div className="alarm-set-menu" role="menu">
          {OPTIONS.map(([label, lead]) => (
            <button type="button" role="menuitem" className="alarm-set-opt" key={lead} onClick={() => choose(lead)}>
              {label}
            </button>
          ))}
        </div>
      )}
      {!open && message && (
        <span className="alarm-set-msg" role="status">
          {message}
        </span>
      )}
    </div>
  );
}
