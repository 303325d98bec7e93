// The width of the sessions screen's left panel: read from "config.json" as the screen opens
// (only a width within the panel's bounds is taken) and changed by dragging the splitter, the
// new width written back on release.
import { useCallback, useEffect, type MouseEvent } from 'react';
import { openConfig } from '../platform/store';
import { followHorizontalDrag } from '../shell/drag';
import { LEFT_PANEL_MAX, LEFT_PANEL_MIN, useKeptSessions } from './keptState';

const TAG = '[SessionsScreen]';
const LEFT_WIDTH_KEY = 'sessionLeftPanelWidth';
const kept = useKeptSessions;

/** Loads the stored width once; answers the splitter's mouse-down handler. */
export function useLeftPanelWidth(): (event: MouseEvent) => void {
  useEffect(() => {
    openConfig()
      .then((store) => store.get<unknown>(LEFT_WIDTH_KEY))
      .then((width) => {
        if (typeof width === 'number' && width >= LEFT_PANEL_MIN && width <= LEFT_PANEL_MAX) {
          kept.setState({ leftWidth: width });
        }
      })
      .catch((reason: unknown) => console.error(`${TAG} load leftPanelWidth failed:`, reason));
  }, []);

  return useCallback((event: MouseEvent) => {
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = kept.getState().leftWidth;
    const clamp = (width: number) => Math.min(LEFT_PANEL_MAX, Math.max(LEFT_PANEL_MIN, width));
    followHorizontalDrag(
      startX,
      (dx) => kept.setState({ leftWidth: clamp(startWidth + dx) }),
      () => {
        const width = kept.getState().leftWidth;
        openConfig()
          .then((store) => store.set(LEFT_WIDTH_KEY, width))
          .catch((reason: unknown) => console.error(`${TAG} persist leftPanelWidth failed:`, reason));
      },
    );
  }, []);
}
