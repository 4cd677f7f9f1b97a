// Marks an element as a window drag region: the host's injected script moves
// the window when the primary button is pressed directly on it.
export const dragRegion = { "data-nb-drag-region": "true" } as const;
