// A mouse drag started by a press (a splitter, a column edge): the pointer is followed over the
// whole window until the button is released.

/**
 * Follows the drag that the press at `startX` began: `onMove` gets the pointer's horizontal
 * distance from the press at each move, `onEnd` runs once when the button is released.
 */
export function followHorizontalDrag(startX: number, onMove: (dx: number) => void, onEnd?: () => void): void {
  const move = (event: MouseEvent) => onMove(event.clientX - startX);
  const up = () => {
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', up);
    onEnd?.();
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', up);
}
