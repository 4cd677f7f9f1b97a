// A panel's data from the backend: null until the first answer arrives, then
// each later answer replaces it (an equal one keeps the shown data, so a
// reload that brings nothing new redraws nothing).
//
// Given the panel's action state, a load keeps the loading flag and a failure
// becomes the panel's error text. Without it (a list that reloads on a timer)
// a failure is ignored and the shown data stays.
import { useCallback, useEffect, useRef, useState, type SetStateAction } from "react";
import { failureMessage } from "../core";
import type { PanelAction } from "./usePanelAction";

export interface PanelDataOptions<T> {
  /** What `load()` fetches when called without a request. */
  request?: () => Promise<T>;
  /** Loads `request` when the panel opens. */
  loadOnOpen?: boolean;
  /** Loads `request` when the panel opens and again at this period while it stays open. */
  reloadEveryMs?: number;
  /** Where a failure goes; the backend's own text wins over `failureText`. */
  errors?: Pick<PanelAction, "setError">;
  failureText?: string;
  /** A load clears the panel's error before it starts. */
  clearErrorFirst?: boolean;
  /** A failed load also drops the shown data. */
  dropOnFailure?: boolean;
}

export interface PanelData<T> {
  data: T | null;
  /** True while a load runs (kept only for a panel that shows its errors). */
  loading: boolean;
  setData: (update: SetStateAction<T | null>) => void;
  load: (request?: () => Promise<T>) => Promise<void>;
}

export function usePanelData<T>(options: PanelDataOptions<T>): PanelData<T> {
  const [data, setData] = useState<T | null>(null);
  const [loading, setLoading] = useState(false);
  const latest = useRef(options);
  latest.current = options;

  const load = useCallback(async (request?: () => Promise<T>) => {
    const { errors, failureText = "Failed to load", clearErrorFirst, dropOnFailure } = latest.current;
    const fetch = request ?? latest.current.request;
    if (!fetch) return;
    if (errors) {
      setLoading(true);
      if (clearErrorFirst) errors.setError(null);
    }
    try {
      const next = await fetch();
      setData((shown) => (shown !== null && JSON.stringify(shown) === JSON.stringify(next) ? shown : next));
    } catch (e) {
      if (!errors) return;
      errors.setError(failureMessage(e, failureText));
      if (dropOnFailure) setData(null);
    } finally {
      if (errors) setLoading(false);
    }
  }, []);

  const { loadOnOpen, reloadEveryMs } = options;
  useEffect(() => {
    if (!loadOnOpen && !reloadEveryMs) return;
    void load();
    if (!reloadEveryMs) return;
    const id = setInterval(() => void load(), reloadEveryMs);
    return () => clearInterval(id);
  }, []);

  return { data, loading, setData, load };
}
