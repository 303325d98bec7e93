// The song form shared by the song editing and promotion dialogs: name, performer, exercises,
// collection, language, the two lines and the additional information, each picker a SelectModal
// with creation and renaming, and exercises as chips with the creation of a new exercise.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { CreateExerciseModal } from './CreateExerciseModal';
import { SelectModal, SELECT_Z_INDEX } from './SelectModal';
import { optionWrites, type OptionKind, type SongFormOptions } from './songFormOptions';
import { MISSING_BORDER, PickerField, TextField, fieldLabel } from './SongFormFields';
import { missingRequired, type SongFormValues } from './songFormRules';

type PickerKind = Exclude<OptionKind, 'ejercicios'>;

const pickerField: Record<PickerKind, 'id_interprete' | 'id_procedencia' | 'id_idioma' | 'id_linea1' | 'id_linea2'> = {
  interpretes: 'id_interprete',
  procedencias: 'id_procedencia',
  idiomas: 'id_idioma',
  lineas1: 'id_linea1',
  lineas2: 'id_linea2',
};

export interface SongFormProps {
  values: SongFormValues;
  onChange: (values: SongFormValues) => void;
  options: SongFormOptions;
  /** Reads one list again (after a creation or a rename). */
  onReload: (kind: OptionKind) => Promise<void>;
  /** Set once a save was refused: the missing required fields are marked. */
  refused: boolean;
  /** The text size of the fields, in px. */
  fontSize: number;
}

export function SongForm({ values, onChange, options, onReload, refused, fontSize }: SongFormProps) {
  const { t } = useTranslation();
  const [picker, setPicker] = useState<OptionKind | null>(null);
  const [creatingExercise, setCreatingExercise] = useState(false);
  const missing = refused ? new Set(missingRequired(values)) : new Set<string>();
  const set = (change: Partial<SongFormValues>) => onChange({ ...values, ...change });

  const titles: Record<OptionKind, string> = {
    interpretes: t('editSong.interprete', 'Intérprete'),
    procedencias: t('editSong.coleccion', 'Colección'),
    idiomas: t('editSong.idioma', 'Idioma'),
    lineas1: t('editSong.linea1', 'Línea 1'),
    lineas2: t('editSong.linea2', 'Línea 2'),
    ejercicios: t('editSong.ejercicios', 'Ejercicios'),
  };

  const picked = (kind: PickerKind, required: boolean, testId: string, clearable = false) => (
    <PickerField
      label={fieldLabel(titles[kind], required)}
      items={options[kind]}
      value={values[pickerField[kind]]}
      invalid={missing.has(pickerField[kind])}
      onOpen={() => setPicker(kind)}
      onClear={clearable ? () => set({ [pickerField[kind]]: null }) : undefined}
      clearTitle={t('common.limpiar', 'Limpiar')}
      testId={testId}
      fontSize={fontSize}
    />
  );

  const exerciseName = (id: number) => options.ejercicios.find((e) => e.id === id)?.nombre ?? `#${id}`;
  const unchosen = options.ejercicios.filter((e) => !values.ejercicios.includes(e.id));

  const writes = picker && picker !== 'ejercicios' ? optionWrites(picker) : null;

  return (
    <div className="flex flex-col gap-[10px]" data-testid="song-form">
      <TextField
        label={fieldLabel(t('editSong.nombre', 'Nombre'), true)}
        value={values.nombre}
        onChange={(nombre) => set({ nombre })}
        invalid={missing.has('nombre')}
        testId="song-name"
        fontSize={fontSize}
      />
      {picked('interpretes', true, 'song-performer')}
      <div className="flex flex-col gap-[4px]">
        <span className="text-[10px] font-semibold tracking-[0.06em] text-text-muted uppercase">
          {fieldLabel(titles.ejercicios, true)}
        </span>
        <div
          data-testid="song-exercises"
          className="flex flex-wrap items-center gap-[6px] rounded-[7px] border-solid bg-bg p-[6px]"
          style={{
            borderWidth: missing.has('ejercicios') ? 1 : 0.5,
            borderColor: missing.has('ejercicios') ? MISSING_BORDER : 'var(--color-border-md)',
          }}
        >
          {values.ejercicios.map((id) => (
            <span
              key={id}
              data-testid="exercise-chip"
              data-id={id}
              className="flex items-center gap-[4px] rounded-full bg-primary-dim px-[8px] py-[2px] text-primary"
              style={{ fontSize: fontSize - 1 }}
            >
              {exerciseName(id)}
              <button
                type="button"
                title={t('music.quitar', 'Quitar')}
                data-testid="exercise-chip-remove"
                onClick={() => set({ ejercicios: values.ejercicios.filter((x) => x !== id) })}
                className="flex border-0 bg-transparent p-0 text-primary"
              >
                <i className="ti ti-x text-[11px]" aria-hidden="true" />
              </button>
            </span>
          ))}
          <button
            type="button"
            data-testid="exercise-add"
            title={titles.ejercicios}
            onClick={() => setPicker('ejercicios')}
            className="flex h-[24px] w-[24px] items-center justify-center rounded-full border-[0.5px] border-solid border-primary bg-transparent p-0 text-primary"
          >
            <i className="ti ti-plus text-[13px]" aria-hidden="true" />
          </button>
        </div>
      </div>
      {picked('procedencias', true, 'song-collection')}
      {picked('idiomas', true, 'song-language')}
      {picked('lineas1', false, 'song-line1', true)}
      {picked('lineas2', false, 'song-line2', true)}
      <TextField
        label={t('editSong.info', 'Info adicional')}
        value={values.info_archivo}
        onChange={(info_archivo) => set({ info_archivo })}
        testId="song-info"
        fontSize={fontSize}
        multiline
      />

      <SelectModal
        isOpen={picker === 'ejercicios'}
        onClose={() => setPicker(null)}
        title={titles.ejercicios}
        items={unchosen}
        selectedId={null}
        onSelect={(id) => set({ ejercicios: values.ejercicios.includes(id) ? values.ejercicios : [...values.ejercicios, id] })}
        onCreateCustom={() => setCreatingExercise(true)}
        zIndex={SELECT_Z_INDEX}
      />
      {picker && picker !== 'ejercicios' && (
        <SelectModal
          key={picker}
          isOpen
          onClose={() => setPicker(null)}
          title={titles[picker]}
          items={options[picker]}
          selectedId={values[pickerField[picker]]}
          onSelect={(id) => set({ [pickerField[picker]]: id })}
          onCreate={
            writes
              ? async (name) => {
                  const id = await writes.create(name);
                  await onReload(picker);
                  return id;
                }
              : undefined
          }
          onRename={
            writes
              ? async (id, name) => {
                  await writes.rename(id, name);
                  await onReload(picker);
                }
              : undefined
          }
        />
      )}
      <CreateExerciseModal
        isOpen={creatingExercise}
        onClose={() => setCreatingExercise(false)}
        onCreated={(id) => {
          if (!values.ejercicios.includes(id)) set({ ejercicios: [...values.ejercicios, id] });
          void onReload('ejercicios');
          setCreatingExercise(false);
          setPicker(null);
        }}
      />
    </div>
  );
}
