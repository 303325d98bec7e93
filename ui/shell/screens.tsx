// The screen shown in the frame's main area. Each screen is mounted only while it is current.
import { BibliotecaScreen } from '../content/BibliotecaScreen';
import { EnlacesScreen } from '../content/EnlacesScreen';
import { VideosScreen } from '../content/VideosScreen';
import { MusicScreen } from '../music/MusicScreen';
import { MyFolders } from '../personal/MyFolders';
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
    case 'myfolders':
      return <MyFolders />;
    case 'biblioteca':
      return <BibliotecaScreen />;
    case 'enlaces':
      return <EnlacesScreen />;
    case 'videos':
      return <VideosScreen />;
    case 'settings':
      return <SettingsScreen />;
    default:
      return <ScreenPlaceholder screen={screen} />;
  }
}
