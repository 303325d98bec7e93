// A text that its column cuts (an ellipsis) reads whole on hover, through the element's own title,
// set as the pointer enters: only while the text is cut, so an uncut text shows no tooltip.
import type { MouseEvent } from 'react';

/** Gives the entered element the title `text` when its content overflows it, else none. */
export function titleWhenCut(event: MouseEvent<HTMLElement>, text: string): void {
  const element = event.currentTarget;
  if (element.scrollWidth > element.clientWidth) element.title = text;
  else element.removeAttribute('title');
}
