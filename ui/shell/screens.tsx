// The screen shown in the frame's main area. Each screen is mounted only while it is current;
// screens not built yet show their name.
import { BibliotecaScreen } from '../content/BibliotecaScreen';
import { EnlacesScreen } from '../content/EnlacesScreen';
import { MusicScreen } from '../music/MusicScreen';
import { SessionsScreen } from '../sessions/SessionsScreen';
import { SettingsScreen } from '../settings/SettingsScreen';
import { ScreenPlaceholder } from './AppLayout';
import type { ScreenKey } from './navEntries';

export function Screen({ screen }: { screen: ScreenKey }) {
  switch (screen) {
    case 'music':
      return <MusicScreen />;
    case 'sessions':
      return <SessionsScreen />;
    case 'biblioteca':
      return <BibliotecaScreen />;
    case 'enlaces':
      return <EnlacesScreen />;
    case 'settings':
      return <SettingsScreen />;
    default:
      return <ScreenPlaceholder screen={screen} />;
  }
}
