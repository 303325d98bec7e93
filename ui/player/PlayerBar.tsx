// The strip of player controls at the bottom of the music and sessions screens: the song, its
// position and remaining time, the facilitator's controls (fade-out, previous, stop, play and
// pause, next, a jump to second 20), continuous play, mute and volume.
import type { CSSProperties, MouseEvent, ReactNode } from 'react';
import { useTranslation } from '../i18n';
import {
  jumpToTwenty,
  playNextFromBar,
  playPreviousFromBar,
  seekToFraction,
  setVolumeFromSlider,
  stopPlayer,
  togglePlay,
} from './playerControls';
import { startManualFadeOut, useEngineFlags } from './playerFades';
import { usePlayerStore } from './playerStore';
import { formatTime, progressPercent, secondsOrZero } from './timeText';

const orDash = (value: string | null | undefined): string =>
  value == null || value === '' ? '—' : value;

// ---- Parts ------------------------------------------------------------------------------------

interface ControlProps {
  title: string;
  onClick: () => void;
  disabled?: boolean;
  style?: CSSProperties;
  children: ReactNode;
}

function Control({ title, onClick, disabled, style, children }: ControlProps) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onClick}
      disabled={disabled}
      style={style}
      className="flex h-[36px] w-[36px] items-center justify-center rounded-[8px] border-0 bg-transparent text-text hover:bg-border"
    >
      {children}
    </button>
  );
}

// A click on the progress bar seeks to the same fraction of the length.
function seekByClick(event: MouseEvent<HTMLDivElement>): void {
  const rect = event.currentTarget.getBoundingClientRect();
  seekToFraction(rect.width > 0 ? (event.clientX - rect.left) / rect.width : 0);
}

const icon = (name: string, extra = '') => (
  <i className={`ti ${name} text-[18px] leading-none ${extra}`} aria-hidden="true" />
);

export function PlayerBar() {
  const { t } = useTranslation();
  const currentItem = usePlayerStore((s) => s.currentItem);
  const selectedItem = usePlayerStore((s) => s.selectedItem);
  const status = usePlayerStore((s) => s.currentStatus);
  const progress = usePlayerStore((s) => s.currentProgress ?? 0);
  const duration = usePlayerStore((s) => s.currentDuration ?? 0);
  const appVolume = usePlayerStore((s) => s.appVolume);
  const isMuted = usePlayerStore((s) => s.isMuted);
  const repeatMode = usePlayerStore((s) => s.repeatMode);
  const toggleRepeat = usePlayerStore((s) => s.toggleRepeat);
  const toggleMute = usePlayerStore((s) => s.toggleMute);
  const fadingOut = useEngineFlags((s) => s.manualFadeOutActive);
  // The level a fade moves, in the slider's whole steps: the bar draws again only when the number
  // it shows changes, not at every step of the fade.
  const shownVolume = useEngineFlags((s) => (s.shownVolume === null ? null : Math.round(s.shownVolume * 100) / 100));

  const item = currentItem ?? selectedItem;
  const playing = status === 'playing';
  const length = secondsOrZero(duration);
  const position = secondsOrZero(progress);
  // While the slow start, the end fade or the manual fade-out moves the level, the slider and its
  // number follow it; otherwise they show the player's volume.
  const volumeNumber = Math.round((isMuted ? 0 : (shownVolume ?? appVolume)) * 100);

  return (
    <div
      data-testid="player-bar"
      className="grid h-[88px] shrink-0 items-center gap-[12px] border-0 border-t border-solid border-border px-[16px]"
      style={{ gridTemplateColumns: '1fr auto 1fr', background: 'var(--color-miniplayer-bg)' }}
    >
      <div className="flex min-w-0 flex-col" data-testid="player-song">
        <span data-testid="player-exercise" className="line-clamp-2 text-[15px] leading-[1.2] font-bold break-words text-text">{orDash(item?.ejercicio)}</span>
        <span className="truncate text-[12px] text-text">{orDash(item?.nombre)}</span>
        <span className="truncate text-[11px] text-text-muted">{orDash(item?.interprete)}</span>
      </div>

      <div className="flex flex-col items-center gap-[6px]">
        <div className="flex items-center gap-[4px]">
          <Control
            title="Fade out"
            onClick={startManualFadeOut}
            disabled={fadingOut}
            style={fadingOut ? { opacity: 0.4 } : undefined}
          >
            {icon('ti-volume-2')}
          </Control>
          <Control title="Anterior" onClick={playPreviousFromBar}>
            {icon('ti-player-track-prev')}
          </Control>
          <Control title="Stop" onClick={() => void stopPlayer()}>
            {icon('ti-player-stop')}
          </Control>
          <button
            type="button"
            title={playing ? 'Pausar' : 'Reproducir'}
            aria-label={playing ? 'Pausar' : 'Reproducir'}
            onClick={togglePlay}
            disabled={status === 'loading'}
            className="flex h-[32px] w-[32px] items-center justify-center rounded-full border-0 text-white"
            style={{ background: 'var(--color-primary)' }}
          >
            {icon(playing ? 'ti-player-pause' : 'ti-player-play', 'text-white')}
          </button>
          <Control title="Siguiente" onClick={playNextFromBar}>
            {icon('ti-player-track-next')}
          </Control>
          <Control title="Ir al segundo 20" onClick={jumpToTwenty}>
            <span className="text-[11px] font-bold">20s</span>
          </Control>
        </div>
        <div className="flex w-[280px] items-center gap-[8px]">
          <span className="text-[11px] text-text-muted" data-testid="player-position">
            {formatTime(position)}
          </span>
          <div
            data-testid="player-progress"
            role="presentation"
            onClick={seekByClick}
            className="relative h-[4px] flex-1 cursor-pointer overflow-hidden rounded-[2px] bg-border-md"
          >
            <div
              data-testid="player-progress-fill"
              className="h-full"
              style={{
                width: `${progressPercent(position, length)}%`,
                background: 'var(--color-primary)',
                transition: 'width 0.5s linear',
              }}
            />
          </div>
          <span className="text-[11px] text-text-muted" data-testid="player-remaining">
            -{formatTime(Math.max(0, length - position))}
          </span>
        </div>
      </div>

      <div className="flex items-center justify-end gap-[6px]">
        <Control title="Reproducción continua" onClick={toggleRepeat}>
          <i
            className="ti ti-repeat text-[18px] leading-none"
            aria-hidden="true"
            style={{ color: 'var(--color-primary)', opacity: repeatMode === 'all' ? 1 : 0.25 }}
          />
        </Control>
        <Control title={isMuted ? 'Activar sonido' : 'Silenciar'} onClick={toggleMute}>
          {icon(isMuted ? 'ti-volume-off' : 'ti-volume')}
        </Control>
        <input
          type="range"
          min={0}
          max={100}
          step={1}
          value={volumeNumber}
          aria-label={t('common.volumen', 'Volumen')}
          onChange={(e) => setVolumeFromSlider(Number(e.currentTarget.value))}
          className="w-[80px]"
          style={{ accentColor: 'var(--color-primary)' }}
        />
        <span className="w-[28px] text-[11px] text-text-muted" data-testid="player-volume">
          {volumeNumber}
        </span>
      </div>
    </div>
  );
}
