// The text a panel shows for a failure: its message, or the panel's fallback
// when the failure carries none.
export function errorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
}
