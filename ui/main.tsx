// The interface's entry: installs the player, applies the stored theme and language, then renders
// the application.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { initLanguage } from './i18n';
import { App } from './shell/App';
import { initPlayerService } from './shell/startup/startupHooks';
import { initTheme } from './styles/themeStore';

async function bootstrap(): Promise<void> {
  initPlayerService();
  await initTheme();
  await initLanguage();
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

void bootstrap();
