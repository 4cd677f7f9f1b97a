// The page state: one instance for the page. Views read it through
// usePageState(); core modules write it through the actions below. What the
// page remembers about a session without showing it lives in session.ts.
import { useSyncExternalStore } from "react";

import type { GameState, PanelKey, UpdateOffer } from "./records";

export interface PageState {
  /** True while the page counts as logged in. */
  session: boolean;
  gameState: GameState | null;
  /** True while the live channel is connected. */
  live: boolean;
  unreadCount: number;
  errorBanner: string | null;
  openPanel: PanelKey | null;
  launchAtLogin: boolean;
  pinned: boolean;
  updateOffer: UpdateOffer | null;
  updating: boolean;
  /** 0 to 100, or null while the download announces no size. */
  updateProgress: number | null;
}

/** A value that listeners can follow; replaced whole on every change. */
export class Store<T extends object> {
  private value: T;
  private readonly listeners = new Set<() => void>();

  constructor(initial: T) {
    this.value = initial;
  }

  get = (): T => this.value;

  set(patch: Partial<T>): void {
    const next = { ...this.value, ...patch };
    if ((Object.keys(patch) as (keyof T)[]).every((key) => Object.is(next[key], this.value[key]))) return;
    this.value = next;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

export function initialPageState(): PageState {
  return {
    session: false,
    gameState: null,
    live: false,
    unreadCount: 0,
    errorBanner: null,
    openPanel: null,
    launchAtLogin: false,
    pinned: true,
    updateOffer: null,
    updating: false,
    updateProgress: null,
  };
}

export const pageStore = new Store<PageState>(initialPageState());

export function usePageState(): PageState {
  return useSyncExternalStore(pageStore.subscribe, pageStore.get, pageStore.get);
}

export function setOpenPanel(panel: PanelKey | null): void {
  pageStore.set({ openPanel: panel });
}

/** Opens `panel`, or closes it when it is the open one. */
export function togglePanel(panel: PanelKey): void {
  setOpenPanel(pageStore.get().openPanel === panel ? null : panel);
}

export function setUnreadCount(count: number): void {
  pageStore.set({ unreadCount: count });
}
