// The play schedule of one catalogue item of a session: the whole song or a range of it, how many
// times it repeats and with what pause, and whether it starts slowly. Opened from an item's menu;
// the caller reloads its items when it saves. "Cancelar" and "Guardar" stand in the heading, which
// stays in view while the options scroll beneath it; Escape cancels as "Cancelar" does.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from '../i18n';
import { useEscapeToClose } from '../shell/escapeKey';
import { getScheduleConfig, saveScheduleConfig, type SessionItem } from './data';
import {
  DEFAULT_SLOW_START,
  PAUSE_CHOICES,
  REPEAT_MAX,
  SLOW_START_CHOICES,
  SCHEDULE_TEXT_SIZES,
  defaultScheduleFields,
  scheduleFieldsFrom,
  scheduleToSave,
  shownScheduleLength,
  type ScheduleFields,
} from './scheduleForm';
import { formatMinSec, normalizeScheduleTime, parseClockTime } from './scheduleTime';
import { ChoiceSpinner, NumberSpinner } from './Spinners';

export { normalizeScheduleTime, parseClockTime, formatMinSec } from './scheduleTime';

const TAG = '[ScheduleSongModal]';

export interface ScheduleSongModalProps {
  isOpen: boolean;
  /** A catalogue item of the session. */
  item: SessionItem | null;
  onClose: () => void;
  onSuccess: () => void;
}

/** The title shown for the item's song. */
function songTitle(item: SessionItem, untitled: string): string {
  return item.song || item.nombre || item.name || untitled;
}

/** The song's whole length in seconds, as its length text gives it. */
function songSeconds(item: SessionItem): number {
  return parseClockTime(item.duracion || item.duration || item.time || '');
}

interface OptionCardProps {
  title: string;
  on: boolean;
  onToggle: () => void;
  textSize: number;
  testId: string;
  /** Show the body also while the option is off. */
  alwaysOpen?: boolean;
  children?: ReactNode;
}

// One option: a card whose header is a checkbox button.
function OptionCard({ title, on, onToggle, textSize, testId, alwaysOpen, children }: OptionCardProps) {
  return (
    <div
      className={`rounded-[10px] px-[12px] py-[10px] ${on ? 'border border-primary bg-primary-dim' : 'border-[0.5px] border-border-md bg-bg'}`}
    >
      <button
        type="button"
        role="checkbox"
        aria-checked={on}
        data-testid={testId}
        onClick={onToggle}
        className="flex w-full items-center gap-[10px] border-0 bg-transparent p-0 text-left text-text"
        style={{ fontSize: textSize }}
      >
        <span
          className={`flex h-[20px] w-[20px] shrink-0 items-center justify-center rounded-[5px] ${on ? 'bg-primary' : 'border border-border-md'}`}
        >
          {on && <i className="ti ti-check text-[14px] leading-none text-white" aria-hidden="true" />}
        </span>
        <span className="font-semibold">{title}</span>
      </button>
      {(on || alwaysOpen) && children && (
        <div className="mt-[10px] flex items-start justify-center gap-[16px]">{children}</div>
      )}
    </div>
  );
}

export function ScheduleSongModal({ isOpen, item, onClose, onSuccess }: ScheduleSongModalProps) {
  const { t } = useTranslation();
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [error, setError] = useState('');
  // A save refused for a range whose end is not after its start: its message shows until the
  // range is mended (or the whole song chosen), not until the next save.
  const [rangeRefused, setRangeRefused] = useState(false);
  // Saving stays impossible until the item's stored schedule was read: the fields would otherwise
  // write the dialog's defaults over it.
  const [readOk, setReadOk] = useState(false);
  const [sizeIndex, setSizeIndex] = useState(0);
  const [fields, setFields] = useState<ScheduleFields>(() => defaultScheduleFields('00:00'));

  const itemId = item?.id;
  const fullSeconds = item ? songSeconds(item) : 0;
  const fullText = formatMinSec(fullSeconds);

  useEffect(() => {
    if (!isOpen || item == null) return;
    let current = true;
    setLoading(true);
    setReadOk(false);
    setError('');
    setRangeRefused(false);
    setFields(defaultScheduleFields(fullText));
    getScheduleConfig(item.id)
      .then((config) => {
        if (!current) return;
        setFields(scheduleFieldsFrom(config, fullText));
        setReadOk(true);
      })
      .catch((reason: unknown) => {
        if (!current) return;
        console.error(`${TAG} Error cargando datos:`, reason);
        setError(t('schedule.no_cargar_datos', 'No se pudieron cargar los datos'));
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
    // The dialog reads the item again when it opens and when another item is given, not when the
    // caller hands over a new copy of the same item.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberate, as said above
  }, [isOpen, itemId]);

  const rangeFaulty = !scheduleToSave(fields, fullSeconds).ok;
  useEffect(() => {
    if (rangeRefused && !rangeFaulty) setRangeRefused(false);
  }, [rangeRefused, rangeFaulty]);

  const close = () => {
    if (!savingRef.current) onClose();
  };
  useEscapeToClose(close, isOpen && item != null);

  if (!isOpen || item == null) return null;

  const textSize = SCHEDULE_TEXT_SIZES[sizeIndex] ?? 13;
  const update = (change: Partial<ScheduleFields>) => setFields((f) => ({ ...f, ...change }));

  const save = async () => {
    if (savingRef.current || loading || !readOk) return;
    const result = scheduleToSave(fields, fullSeconds);
    update({ start: result.start, end: result.end });
    if (!result.ok) {
      setError('');
      setRangeRefused(true);
      return;
    }
    savingRef.current = true;
    setSaving(true);
    setError('');
    setRangeRefused(false);
    try {
      await saveScheduleConfig(item.id, result.schedule);
      savingRef.current = false;
      setSaving(false);
      onSuccess();
      onClose();
    } catch (reason) {
      console.error(`${TAG} Error guardando:`, reason);
      setError(t('schedule.no_guardar_config', 'No se pudo guardar la configuración'));
      savingRef.current = false;
      setSaving(false);
    }
  };

  const shownError =
    error !== '' ? error : rangeRefused && rangeFaulty ? t('schedule.fin_despues_inicio', 'El fin tiene que ser posterior al inicio') : '';

  const togglePartial = () =>
    fields.partial
      ? update({ partial: false, start: '00:00', end: fullText })
      : update({ partial: true });
  const toggleRepeat = () =>
    fields.repeat
      ? update({ repeat: false, count: 0, pauseIndex: 0 })
      : update({ repeat: true, count: fields.count === 0 ? 1 : fields.count });
  const toggleSlow = () => {
    if (fields.slow) return update({ slow: false, slowIndex: 0 });
    const index =
      fields.slowIndex === 0 ? Math.max(0, SLOW_START_CHOICES.indexOf(DEFAULT_SLOW_START)) : fields.slowIndex;
    update({ slow: true, slowIndex: index });
  };

  const timeField = (which: 'start' | 'end') => {
    const value = fields[which];
    const untouched = which === 'start' ? '00:00' : fullText;
    return (
      <input
        type="text"
        data-testid={which === 'start' ? 'schedule-start' : 'schedule-end'}
        aria-label={which === 'start' ? t('schedule.inicio', 'Inicio') : t('schedule.fin', 'Fin')}
        value={value}
        maxLength={5}
        placeholder={untouched}
        onFocus={(event) => event.currentTarget.select()}
        onChange={(event) => {
          const text = event.currentTarget.value;
          update(text !== untouched ? { [which]: text, partial: true } : { [which]: text });
        }}
        onBlur={(event) => update({ [which]: normalizeScheduleTime(event.currentTarget.value, fullSeconds) })}
        className="h-[40px] w-[78px] rounded-[8px] border-[0.5px] border-border-md bg-surface text-center text-text"
        style={{ fontSize: textSize }}
      />
    );
  };

  return (
    <div
      data-testid="schedule-overlay"
      className="fixed inset-0 z-[1000] flex items-center justify-center"
      style={{ background: 'rgba(0,0,0,0.45)' }}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div
        role="dialog"
        aria-label={t('schedule.programar_cancion', 'Programar Canción')}
        data-testid="schedule-dialog"
        className="flex max-h-[88vh] w-[440px] max-w-[92vw] flex-col overflow-hidden rounded-[12px] bg-surface text-text shadow-[0_10px_40px_rgba(0,0,0,0.3)]"
        style={{ fontSize: textSize }}
      >
        <div className="flex shrink-0 items-center justify-between gap-[8px] px-[16px] pt-[16px] pb-[12px]">
          <button
            type="button"
            data-testid="schedule-cancel"
            onClick={close}
            className="border-0 bg-transparent text-text-muted"
            style={{ fontSize: textSize }}
          >
            {t('schedule.cancelar', 'Cancelar')}
          </button>
          <span className="font-semibold" style={{ fontSize: textSize + 1 }}>
            {t('schedule.programar_cancion', 'Programar Canción')}
          </span>
          <button
            type="button"
            data-testid="schedule-save"
            disabled={loading || saving || !readOk}
            onClick={() => void save()}
            className="flex items-center gap-[6px] border-0 bg-transparent font-semibold text-primary"
            style={{ fontSize: textSize }}
          >
            {saving && <i className="ti ti-loader animate-spin" aria-hidden="true" />}
            {t('schedule.guardar', 'Guardar')}
          </button>
        </div>

        <div data-testid="schedule-body" className="flex min-h-0 flex-col gap-[12px] overflow-y-auto px-[16px] pb-[16px]">
          <div className="flex items-end justify-center gap-[10px]">
            {SCHEDULE_TEXT_SIZES.map((size, index) => (
              <button
                key={size}
                type="button"
                title={`${size} px`}
                onClick={() => setSizeIndex(index)}
                className={`border-0 bg-transparent ${index === sizeIndex ? 'font-bold text-primary' : 'text-text-muted'}`}
                style={{ fontSize: 12 + index * 4 }}
              >
                A
              </button>
            ))}
          </div>

          {loading ? (
            <div className="py-[16px] text-center text-text-muted">{t('schedule.cargando', 'Cargando...')}</div>
          ) : (
            <>
              <div className="flex items-center gap-[10px] rounded-[10px] bg-bg px-[12px] py-[10px]">
                <i className="ti ti-music text-[20px] text-primary" aria-hidden="true" />
                <div className="min-w-0">
                  <div className="truncate font-semibold" data-testid="schedule-title">
                    {songTitle(item, t('schedule.sin_titulo', 'Sin título'))}
                  </div>
                  <div className="text-text-muted" style={{ fontSize: textSize - 3 }}>
                    {t('schedule.duracion', 'Duración: ')}
                    <span data-testid="schedule-length">{shownScheduleLength(fields, fullText)}</span>
                  </div>
                </div>
              </div>

              <OptionCard
                title={t('schedule.parcial', 'Parcial')}
                on={fields.partial}
                onToggle={togglePartial}
                textSize={textSize}
                testId="schedule-partial"
                alwaysOpen
              >
                <label className="flex flex-col items-center gap-[2px]">
                  <span className="text-text-muted" style={{ fontSize: textSize - 2 }}>
                    {t('schedule.inicio', 'Inicio')}
                  </span>
                  {timeField('start')}
                </label>
                <span className="self-end pb-[10px] text-text-muted">/</span>
                <label className="flex flex-col items-center gap-[2px]">
                  <span className="text-text-muted" style={{ fontSize: textSize - 2 }}>
                    {t('schedule.fin', 'Fin')}
                  </span>
                  {timeField('end')}
                </label>
              </OptionCard>

              <OptionCard
                title={t('schedule.repetir', 'Repetir')}
                on={fields.repeat}
                onToggle={toggleRepeat}
                textSize={textSize}
                testId="schedule-repeat"
              >
                <NumberSpinner
                  label={t('schedule.veces', 'Veces')}
                  labelSize={textSize - 2}
                  value={fields.count}
                  min={0}
                  max={REPEAT_MAX}
                  onChange={(count) => update({ count })}
                  testId="schedule-repeat-count"
                />
                <ChoiceSpinner
                  label={t('schedule.seg_pausa', 'Seg. Pausa')}
                  labelSize={textSize - 2}
                  choices={PAUSE_CHOICES}
                  index={fields.pauseIndex}
                  onChange={(pauseIndex) => update({ pauseIndex })}
                  testId="schedule-pause"
                />
              </OptionCard>

              <OptionCard
                title={t('schedule.inicio_paulatino', 'Inicio paulatino')}
                on={fields.slow}
                onToggle={toggleSlow}
                textSize={textSize}
                testId="schedule-slow"
              >
                <ChoiceSpinner
                  label={t('schedule.segundos', 'Segundos')}
                  labelSize={textSize - 2}
                  choices={SLOW_START_CHOICES}
                  index={fields.slowIndex}
                  onChange={(slowIndex) => update({ slowIndex })}
                  testId="schedule-slow-seconds"
                />
                <span className="self-center text-text-muted" style={{ fontSize: textSize - 2 }}>
                  {t('schedule.segundos_disponibles', '(10-30 segundos disponibles)')}
                </span>
              </OptionCard>

              <div className="flex items-start gap-[8px] text-text-muted" style={{ fontSize: textSize - 2 }}>
                <i className="ti ti-info-circle mt-[2px]" aria-hidden="true" />
                <span>
                  {t(
                    'schedule.instruccion',
                    'Toca el checkbox para activar/desactivar cada opción. Al desactivar, los valores se resetean.',
                  )}
                </span>
              </div>
            </>
          )}
          {shownError !== '' && (
            <div data-testid="schedule-error" role="alert" style={{ color: '#e24b4a', fontSize: 12 }}>
              {shownError}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

export default ScheduleSongModal;
