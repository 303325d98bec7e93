// Reloads the interface window, so that the start-up sequence runs again from the beginning.
export function reloadInterface(): void {
  if (typeof window !== 'undefined') window.location.reload();
}
