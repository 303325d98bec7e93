// The web view's own context menu is kept for text fields only: everywhere else (list rows,
// buttons, empty space) a right click opens nothing unless a screen draws its own menu.
import { useEffect } from 'react';

const editableSelector = 'input, textarea, [contenteditable]:not([contenteditable="false"])';

/**
 * Whether a right click on `target` keeps the web view's menu: the target is, or lies inside, an
 * input field, a text area or an element whose contenteditable attribute is present and not
 * "false".
 */
export function keepsNativeContextMenu(target: EventTarget | null): boolean {
  return elementOf(target)?.closest(editableSelector) != null;
}

// The element an event target stands for: itself, or the parent of a text node. Checked by node
// type rather than instanceof so that targets from another document are judged the same way.
function elementOf(target: EventTarget | null): Element | null {
  const node = target as Node | null;
  if (node === null || typeof node.nodeType !== 'number') return null;
  return node.nodeType === 1 ? (node as Element) : node.parentElement;
}

/**
 * Installs the rule on a document; answers the function that removes it. Each installation has
 * its own listener, so removing one leaves any other in force.
 */
export function installContextMenuRule(doc: Document = document): () => void {
  const onContextMenu = (event: Event) => {
    if (!keepsNativeContextMenu(event.target)) event.preventDefault();
  };
  doc.addEventListener('contextmenu', onContextMenu);
  return () => doc.removeEventListener('contextmenu', onContextMenu);
}

/** Keeps the rule in force while the calling component is mounted. */
export function useContextMenuRule(): void {
  useEffect(() => installContextMenuRule(document), []);
}
