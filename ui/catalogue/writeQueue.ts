// One queue for the catalogue writes that number new rows as "largest id + 1". Reading the
// largest id and inserting the row are two statements; two writers that overlapped between them
// would take the same id. Every such writer runs its whole read-then-insert inside this queue,
// one after the other, in the order they were asked for. A lookup that may create a row (the
// theory lookup by exercise name) runs here too, so an overlapping second lookup sees the row
// the first created.

let tail: Promise<unknown> = Promise.resolve();

/**
 * Runs `work` after every write queued before it has settled, and answers its result. A failing
 * write fails only its own caller; the queue goes on with the next. `work` must not queue another
 * write and wait for it (that write would wait for `work` to end): call the unqueued form instead.
 */
export function queueCatalogueWrite<T>(work: () => Promise<T>): Promise<T> {
  const result = tail.then(() => work());
  tail = result.catch(() => undefined);
  return result;
}
