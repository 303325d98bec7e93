// The screen shown in the frame's main area. Each screen is mounted only while it is current;
// screens not built yet show their name.
import { ScreenPlaceholder } from './AppLayout';
import type { ScreenKey } from './navEntries';

export function Screen({ screen }: { screen: ScreenKey }) {
  switch (screen) {
    default:
      return <ScreenPlaceholder screen={screen} />;
  }
}
