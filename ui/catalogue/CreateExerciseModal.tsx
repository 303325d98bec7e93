// Creating an exercise from the exercise picker: its name, exercise type and collection, all
// required. The caller closes the dialog once it has the new exercise.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DialogToast, useDialogToast } from '../sessions/dialogToast';
import { createEjercicio, createProcedencia, renameProcedencia } from './catalogueCreates';
import type { CatalogueOption } from './editSongTables';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { collectionOptions, getProcedencias, getTiposEjercicio } from './pickLists';
import { SelectModal } from './SelectModal';
import { PickerField, TextField, fieldLabel } from './SongFormFields';

export const CREATE_EXERCISE_Z_INDEX = 2200;
const PICKER_Z_INDEX = 2300;

export interface CreateExerciseModalProps {
  isOpen: boolean;
  onClose: () => void;
  onCreated: (id: number) => void;
}

export function CreateExerciseModal(props: CreateExerciseModalProps) {
  if (!props.isOpen) return null;
  return <CreateExerciseBody {...props} />;
}

function CreateExerciseBody({ onClose, onCreated }: CreateExerciseModalProps) {
  const { t } = useTranslation();
  const toast = useDialogToast();
  const [nombre, setNombre] = useState('');
  const [tipo, setTipo] = useState<number | null>(null);
  const [procedencia, setProcedencia] = useState<number | null>(null);
  const [tipos, setTipos] = useState<CatalogueOption[]>([]);
  const [procedencias, setProcedencias] = useState<CatalogueOption[]>([]);
  const [picker, setPicker] = useState<'tipo' | 'procedencia' | null>(null);
  const [refused, setRefused] = useState(false);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const open = useRef(true);

  useEffect(() => {
    open.current = true;
    Promise.all([getTiposEjercicio(), getProcedencias()])
      .then(([types, collections]) => {
        if (!open.current) return;
        setTipos(types);
        setProcedencias(collectionOptions(collections));
      })
      .catch((error: unknown) => console.error('[CreateExerciseModal] Error cargando listas:', error));
    return () => {
      open.current = false;
    };
  }, []);

  // A failed reread keeps the list shown; the write itself has succeeded.
  const reloadCollections = async () => {
    try {
      const list = collectionOptions(await getProcedencias());
      if (open.current) setProcedencias(list);
    } catch (error) {
      console.error('[CreateExerciseModal] Error recargando colecciones:', error);
    }
  };

  const create = async () => {
    if (savingRef.current) return;
    const name = nombre.trim();
    if (name === '' || tipo === null || procedencia === null) {
      setRefused(true);
      toast.show(t('editSong.obligatorio', 'Campos obligatorios'));
      return;
    }
    savingRef.current = true;
    setSaving(true);
    try {
      const id = await createEjercicio(name, tipo, procedencia);
      onCreated(id);
    } catch (error) {
      console.error('[CreateExerciseModal] Error creando ejercicio:', error);
      toast.show(t('editSong.no_crear_ejercicio', 'No se pudo crear el ejercicio'));
      savingRef.current = false;
      if (open.current) setSaving(false);
    }
  };

  const title = t('editSong.crear_ejercicio', 'Crear Ejercicio');
  return (
    <ModalCard zIndex={CREATE_EXERCISE_Z_INDEX} width={420} onClose={onClose} label={title} testId="create-exercise">
      <span className="text-[15px] font-semibold">{title}</span>
      <TextField
        label={fieldLabel(t('editSong.nombre', 'Nombre'), true)}
        value={nombre}
        onChange={setNombre}
        invalid={refused && nombre.trim() === ''}
        testId="create-exercise-name"
        autoFocus
      />
      <PickerField
        label={fieldLabel(t('editSong.tipo', 'Tipo de Ejercicio'), true)}
        items={tipos}
        value={tipo}
        invalid={refused && tipo === null}
        onOpen={() => setPicker('tipo')}
        testId="create-exercise-type"
      />
      <PickerField
        label={fieldLabel(t('editSong.coleccion', 'Colección'), true)}
        items={procedencias}
        value={procedencia}
        invalid={refused && procedencia === null}
        onOpen={() => setPicker('procedencia')}
        testId="create-exercise-collection"
      />
      <div className="flex justify-end gap-[8px]">
        <button
          type="button"
          onClick={onClose}
          className={secondaryButtonClass}
        >
          {t('editSong.cancelar', 'Cancelar')}
        </button>
        <button
          type="button"
          data-testid="create-exercise-save"
          disabled={saving}
          onClick={() => void create()}
          className={primaryButtonClass}
        >
          {t('editSong.crear', 'Crear')}
        </button>
      </div>
      <DialogToast message={toast.message} bottom={12} inCard />
      <SelectModal
        isOpen={picker === 'tipo'}
        onClose={() => setPicker(null)}
        title={t('editSong.tipo', 'Tipo de Ejercicio')}
        items={tipos}
        selectedId={tipo}
        onSelect={setTipo}
        zIndex={PICKER_Z_INDEX}
      />
      <SelectModal
        isOpen={picker === 'procedencia'}
        onClose={() => setPicker(null)}
        title={t('editSong.coleccion', 'Colección')}
        items={procedencias}
        selectedId={procedencia}
        onSelect={setProcedencia}
        onCreate={async (name) => {
          const id = await createProcedencia(name);
          await reloadCollections();
          return id;
        }}
        onRename={async (id, name) => {
          await renameProcedencia(id, name);
          await reloadCollections();
        }}
        zIndex={PICKER_Z_INDEX}
      />
    </ModalCard>
  );
}
