// The "🔔＋" button of one timer row with its lead-time menu and the short
// message that tells how setting the alarm went. The menu behaves as a menu:
// focus moves into it, arrow keys move between its items, Enter chooses, and
// Escape or focus leaving it closes it.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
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
  // The item to focus when the menu opens (the last one when opened upwards).
  const [open, setOpen] = useState<false | "first" | "last">(false);
  const [message, setMessage] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const menuId = useId();
  const choice = useRef(0);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    if (!open) return;
    const items = menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]");
    items?.[open === "first" ? 0 : items.length - 1]?.focus();
    const onPress = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  useEffect(() => () => clearTimeout(clearTimer.current), []);

  function close() {
    // Back to the button first, so that focus is not lost with the menu.
    trigger.current?.focus();
    setOpen(false);
  }

  async function choose(leadMinutes: number) {
    close();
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

  function onMenuKey(e: KeyboardEvent<HTMLDivElement>) {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const moveTo: Record<string, number> = {
      ArrowDown: (at + 1) % items.length,
      ArrowUp: (at - 1 + items.length) % items.length,
      Home: 0,
      End: items.length - 1,
    };
    if (e.key in moveTo) {
      e.preventDefault();
      items[moveTo[e.key]]?.focus();
    } else if (e.key === "Escape") {
      // The menu closes, not the panel around it.
      e.preventDefault();
      e.stopPropagation();
      close();
    }
  }

  function onTriggerKey(e: KeyboardEvent<HTMLButtonElement>) {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    setMessage(null);
    setOpen(e.key === "ArrowDown" ? "first" : "last");
  }

  return (
    <div
      className="alarm-set"
      ref={root}
      onBlur={(e) => {
        // Focus moving elsewhere in the page closes the menu; the window
        // losing focus (another program in front) does not.
        const to = e.relatedTarget as Node | null;
        if (open && document.hasFocus() && !(to && root.current?.contains(to))) setOpen(false);
      }}
    >
      <button
        type="button"
        ref={trigger}
        className="ghost tiny"
        title="Set an alarm for this timer"
        aria-label="Set an alarm for this timer"
        aria-expanded={Boolean(open)}
        aria-controls={open ? menuId : undefined}
        onKeyDown={onTriggerKey}
        onClick={() => {
          setMessage(null);
          setOpen((o) => (o ? false : "first"));
        }}
      >
        🔔＋
      </button>
      {open && (
        <div className="alarm-set-menu" role="menu" id={menuId} aria-label="Ring the alarm" ref={menu} onKeyDown={onMenuKey}>
          {OPTIONS.map(([label, lead]) => (
            <button
              type="button"
              role="menuitem"
              tabIndex={-1}
              className="alarm-set-opt"
              key={lead}
              onClick={() => choose(lead)}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      {/* Always there, so that a screen reader hears each new message. */}
      <span role="status">{!open && message && <span className="alarm-set-msg">{message}</span>}</span>
    </div>
  );
}
