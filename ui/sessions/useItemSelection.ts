// The sessions screen's multi-selection of items and the focused item. Its handlers keep their
// identity across renders (they read the kept items when called), so the memoised rows that get
// them are not drawn again by a click elsewhere.
import { useCallback, useState, type MouseEvent } from 'react';
import { useKeptSessions } from './keptState';
import { emptySelection, selectionAfterClick, selectionWithout, type ItemSelection } from './sessionView';

const kept = useKeptSessions;

export function useItemSelection() {
  const [selection, setSelection] = useState<ItemSelection>(emptySelection);

  /** Focuses an item as a plain click does: it alone is selected and becomes the anchor. */
  const focusPlain = useCallback((id: number) => {
    kept.setState({ focusedId: id });
    setSelection({ ids: new Set([id]), anchorId: id });
  }, []);

  /** A click on the row at `index`: plain, with Ctrl or the command key, or with Shift. */
  const onItemClick = useCallback((index: number, event: MouseEvent) => {
    const items = kept.getState().items ?? [];
    const item = items[index];
    if (!item) return;
    const keys = { toggle: event.ctrlKey || event.metaKey, range: event.shiftKey };
    setSelection((current) => selectionAfterClick(items, current, index, keys));
    kept.setState({ focusedId: item.id });
  }, []);

  /** The item alone selected, the anchor where it was ("Info del ejercicio"). */
  const selectOnly = useCallback((id: number) => {
    setSelection((current) => ({ ids: new Set([id]), anchorId: current.anchorId }));
  }, []);

  /** A removed item leaves the selection, and the anchor when it was the anchor. */
  const dropItem = useCallback((id: number) => setSelection((current) => selectionWithout(current, id)), []);

  const clear = useCallback(() => setSelection(emptySelection), []);

  return { selection, focusPlain, onItemClick, selectOnly, dropItem, clear };
}
