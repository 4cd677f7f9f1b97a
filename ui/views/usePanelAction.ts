// A panel's busy and error state: one action runs at a time under a key (the
// pressed button's), and its failure becomes the panel's error text.
import { useState } from "react";
import { failureMessage } from "../core";

export interface PanelAction {
  /** The key of the running action, or null. */
  busy: string | null;
  error: string | null;
  setError: (error: string | null) => void;
  /** Runs `action` under `key`; a failure shows as `failureText` unless the
   *  backend gave its own text. */
  run: (key: string, action: () => Promise<unknown>, failureText?: string) => Promise<void>;
}

export function usePanelAction(): PanelAction {
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  async function run(key: string, action: () => Promise<unknown>, failureText = "Action failed") {
    setBusy(key);
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(failureMessage(e, failureText));
    } finally {
      setBusy(null);
    }
  }
  return { busy, error, setError, run };
}
