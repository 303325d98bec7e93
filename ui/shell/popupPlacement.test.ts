import { describe, expect, it } from 'vitest';
import { keptInWindow, WINDOW_MARGIN } from './popupPlacement';

describe('keptInWindow', () => {
  const m = WINDOW_MARGIN;
  it.each([
    ['inside: unchanged', { left: 100, top: 100, width: 200, height: 240 }, { left: 100, top: 100 }],
    ['past the right edge: moved left', { left: 950, top: 100, width: 200, height: 240 }, { left: 1000 - m - 200, top: 100 }],
    ['past the bottom edge: moved up', { left: 100, top: 700, width: 200, height: 240 }, { left: 100, top: 800 - m - 240 }],
    ['past the corner: moved left and up', { left: 990, top: 790, width: 200, height: 240 }, { left: 1000 - m - 200, top: 800 - m - 240 }],
    ['before the left and top edges: moved right and down', { left: -30, top: -5, width: 200, height: 240 }, { left: m, top: m }],
    ['wider and taller than the window: at the margins', { left: 300, top: 300, width: 1200, height: 900 }, { left: m, top: m }],
    ['touching the margin exactly: unchanged', { left: 1000 - m - 200, top: 800 - m - 240, width: 200, height: 240 }, { left: 1000 - m - 200, top: 800 - m - 240 }],
  ])('%s', (_name, box, expected) => {
    expect(keptInWindow(box, 1000, 800)).toEqual(expected);
  });
});
