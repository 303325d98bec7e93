// A drag in the item list: the moved list, numbered from 1 in its new order, written back in two
// batches, one per item table.
import {
  reorderPersonalSessionItems,
  reorderSessionItems,
  type ItemOrder,
  type SessionItem,
} from './data';

/**
 * The list with the dragged item moved to the target's place, or null when there is nothing to
 * move (no target, the item dropped on itself, or an id not in the list).
 */
export function moveItem<T extends { id: number }>(
  items: readonly T[],
  activeId: number,
  overId: number | null | undefined,
): T[] | null {
  if (overId == null || overId === activeId) return null;
  const from = items.findIndex((item) => item.id === activeId);
  const to = items.findIndex((item) => item.id === overId);
  if (from < 0 || to < 0) return null;
  const moved = [...items];
  const [item] = moved.splice(from, 1);
  moved.splice(to, 0, item);
  return moved;
}

/**
 * The whole list numbered from 1 in its order, split by table: catalogue items by their ids,
 * personal items by their row ids (made positive).
 */
export function numberedOrders(items: readonly SessionItem[]): {
  catalogue: ItemOrder[];
  personal: ItemOrder[];
} {
  const catalogue: ItemOrder[] = [];
  const personal: ItemOrder[] = [];
  items.forEach((item, index) => {
    if (item.id < 0) personal.push({ id: -item.id, orden: index + 1 });
    else catalogue.push({ id: item.id, orden: index + 1 });
  });
  return { catalogue, personal };
}

/** The list with each item's order set to its position from 1. */
export function withPositions(items: readonly SessionItem[]): SessionItem[] {
  return items.map((item, index) => ({ ...item, songOrder: index + 1 }));
}

/** Writes the list's order: the catalogue items, then the personal ones; an empty batch is skipped. */
export async function saveItemOrder(sessionId: number, items: readonly SessionItem[]): Promise<void> {
  const { catalogue, personal } = numberedOrders(items);
  if (catalogue.length > 0) await reorderSessionItems(sessionId, catalogue);
  if (personal.length > 0) await reorderPersonalSessionItems(sessionId, personal);
}
