// The screen shown in the frame's main area. Each screen is mounted only while it is current;
// screens not built yet show their name.
import { MusicScreen } from '../music/MusicScreen';
import { SessionsScreen } from '../sessions/SessionsScreen';
import { ScreenPlaceholder } from './AppLayout';
import type { ScreenKey } from './navEntries';

export function Screen({ screen }: { screen: ScreenKey }) {
  switch (screen) {
    case 'music':
      return <MusicScreen />;
    case 'sessions':
      return <SessionsScreen />;
    default:
      return <ScreenPlaceholder screen={screen} />;
  }
}
