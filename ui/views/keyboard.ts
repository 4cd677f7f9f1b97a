// Keyboard and focus rules of the root view: Escape closes the open panel and
// returns focus to its bar button, and focus that vanishes with a panel's
// content (a list replaced by a countdown, a button gone busy) lands on the
// panel rather than on nothing.
import { useEffect, type RefObject } from "react";
import { flushSync } from "react-dom";
import { pageStore, setOpenPanel } from "../core";
import { panelButton } from "./panels";

export function useEscapeClosesPanel(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // A menu inside a panel handles its own Escape and marks it so.
      if (e.key !== "Escape" || e.defaultPrevented) return;
      const panel = pageStore.get().openPanel;
      if (!panel) return;
      e.preventDefault();
      // Closed first, then focused: a screen reader hears the button once,
      // already not pressed, rather than "not pressed" and then the button.
      flushSync(() => setOpenPanel(null));
      panelButton(panel)?.focus();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);
}

export function useFocusRescue(shell: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const root = shell.current;
    if (!root) return;
    let last: HTMLElement | null = null;
    // Only focus inside the open panel is looked after here; the ringer
    // gives focus back by itself.
    const onFocusIn = (e: FocusEvent) => {
      const target = e.target instanceof HTMLElement ? e.target : null;
      last = target?.closest(".expand") ? target : null;
    };
    const rescue = () => {
      if (!last || !document.hasFocus()) return;
      const active = document.activeElement;
      if (active && active !== document.body) return;
      const gone = !last.isConnected || (last as HTMLButtonElement).disabled === true;
      if (!gone) return;
      last = null;
      root.querySelector<HTMLElement>(".expand")?.focus({ preventScroll: true });
    };
    const observer = new MutationObserver(rescue);
    observer.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled"] });
    root.addEventListener("focusin", onFocusIn);
    return () => {
      observer.disconnect();
      root.removeEventListener("focusin", onFocusIn);
    };
  }, [shell]);
}
