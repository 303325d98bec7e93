// Creating or editing a session: its name, date, group, theme and objective. A group or a theme
// can be created or renamed from here without leaving the form.
//
// Every opening shows the values it was opened with: the fields live in a body that is made anew
// each time the form opens (and when it is pointed at another session). A new session is created
// once: when the caller's steps after the save fail, the form stays open and a second press
// updates the session already made instead of making another.
import { useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import {
  createGroup,
  createSession,
  createThematic,
  renameGroup,
  renameThematic,
  todayDate,
  updateSession,
  type SessionGroup,
  type SessionThematic,
} from './data';
import { useEscapeToClose } from '../shell/escapeKey';
import { DialogToast, useDialogToast } from './dialogToast';

const TAG = '[SessionFormModal]';

/** The form's starting values. */
export interface SessionFormValues {
  nombre: string;
  /** "YYYY-MM-DD", or empty for today. */
  fecha: string;
  /** 0 = none chosen. */
  grupoId: number;
  /** 0 = no theme. */
  tematicaId: number;
  objetivo: string;
}

export type SessionFormMode = 'new' | 'edit';

export interface SessionFormModalProps {
  isOpen: boolean;
  onClose: () => void;
  mode: SessionFormMode;
  /** The session being edited (mode "edit"). */
  sessionId?: number | null;
  initialValues: SessionFormValues;
  allTipoClases: readonly SessionGroup[];
  allTematicas: readonly SessionThematic[];
  /** After a group was created or renamed, so that the caller reloads its lists. */
  onTipoClasesChanged: () => void | Promise<void>;
  onTematicasChanged: () => void | Promise<void>;
  /**
   * Called with the session's id after it was stored; the caller closes the form. When it fails
   * (throws or rejects) the form stays open and a second save updates the session already made.
   * Callers fail it only for steps that are safe to run again: writes that must happen once (the
   * songs a new session is to receive) report their own failure and let the form close.
   */
  onSaved: (id: number) => void | Promise<void>;
}

export const emptySessionFormValues = (): SessionFormValues => ({
  nombre: '',
  fecha: todayDate(),
  grupoId: 0,
  tematicaId: 0,
  objetivo: '',
});

export function SessionFormModal(props: SessionFormModalProps) {
  if (!props.isOpen) return null;
  return <SessionFormBody key={`${props.mode}:${props.sessionId ?? ''}`} {...props} />;
}

type ClassificationKind = 'group' | 'theme';

interface NameDialogState {
  kind: ClassificationKind;
  mode: SessionFormMode;
  id: number;
  name: string;
}

const labelClass = 'text-[10px] font-semibold uppercase tracking-[0.06em] text-text-muted';
const fieldClass =
  'w-full rounded-[7px] border-[0.5px] border-border-md bg-bg px-[10px] py-[7px] text-[13px] text-text';
// The square buttons beside a list: the edit button outlined, the "+" button filled with the
// accent. Each carries one background, one border and one text colour only: two utilities of the
// same property in one class list are decided by the style sheet's order, not by their order here.
const squareButtonBase = 'flex h-[30px] w-[30px] shrink-0 items-center justify-center rounded-[7px]';
const outlinedSquareButton = `${squareButtonBase} border-[0.5px] border-border-md bg-transparent text-text`;
const primarySquareButton = `${squareButtonBase} border-0 bg-primary text-white`;

function SessionFormBody({
  onClose,
  mode,
  sessionId,
  initialValues,
  allTipoClases,
  allTematicas,
  onTipoClasesChanged,
  onTematicasChanged,
  onSaved,
}: SessionFormModalProps) {
  const { t } = useTranslation();
  const toast = useDialogToast();
  const [nombre, setNombre] = useState(initialValues.nombre);
  const [fecha, setFecha] = useState(initialValues.fecha);
  const [grupoId, setGrupoId] = useState(initialValues.grupoId);
  const [tematicaId, setTematicaId] = useState(initialValues.tematicaId);
  const [objetivo, setObjetivo] = useState(initialValues.objetivo);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  // The session this opening has created, once it has.
  const createdId = useRef<number | null>(null);
  const [nameDialog, setNameDialog] = useState<NameDialogState | null>(null);
  // Escape cancels as "Cancelar" does (the small name dialog first, while it is open).
  useEscapeToClose(onClose);

  const save = async () => {
    if (savingRef.current) return;
    const name = nombre.trim();
    if (name === '') return toast.show(t('sessions.nombre_obligatorio', 'El nombre es obligatorio'));
    if (grupoId === 0) return toast.show(t('sessions.grupo_obligatorio', 'Seleccionar un grupo'));
    savingRef.current = true;
    setSaving(true);
    const date = fecha === '' ? todayDate() : fecha;
    let id: number;
    try {
      if (mode === 'edit' && sessionId != null) {
        id = sessionId;
        await updateSession(id, name, date, grupoId, tematicaId, objetivo);
      } else if (createdId.current !== null) {
        id = createdId.current;
        await updateSession(id, name, date, grupoId, tematicaId, objetivo);
      } else {
        id = await createSession(name, date, grupoId, tematicaId, objetivo);
        createdId.current = id;
      }
    } catch (reason) {
      console.error(`${TAG} Error guardando:`, reason);
      toast.show(t('sessions.error_guardando_sesion', 'Error guardando la sesión'));
      savingRef.current = false;
      setSaving(false);
      return;
    }
    try {
      await onSaved(id);
    } catch {
      // The caller has said what went wrong; the form stays open for another try.
      savingRef.current = false;
      setSaving(false);
    }
  };

  const naming = useRef(false);
  const confirmName = async (dialog: NameDialogState) => {
    const name = dialog.name.trim();
    if (name === '' || naming.current) return;
    naming.current = true;
    const isGroup = dialog.kind === 'group';
    try {
      let createdEntry: number | null = null;
      try {
        if (dialog.mode === 'new') {
          createdEntry = await (isGroup ? createGroup(name) : createThematic(name));
        } else {
          await (isGroup ? renameGroup(dialog.id, name) : renameThematic(dialog.id, name));
        }
      } catch (reason) {
        // The small dialog stays open with its text.
        console.error(`${TAG} Error guardando ${isGroup ? 'grupo' : 'temática'}:`, reason);
        return;
      }
      try {
        await (isGroup ? onTipoClasesChanged() : onTematicasChanged());
      } catch (reason) {
        console.error(`${TAG} Error recargando listas:`, reason);
      }
      if (createdEntry !== null) {
        if (isGroup) setGrupoId(createdEntry);
        else setTematicaId(createdEntry);
      }
      setNameDialog(null);
    } finally {
      naming.current = false;
    }
  };

  const openNameDialog = (kind: ClassificationKind, dialogMode: SessionFormMode) => {
    const list = kind === 'group' ? allTipoClases : allTematicas;
    const id = kind === 'group' ? grupoId : tematicaId;
    const name = dialogMode === 'edit' ? (list.find((entry) => entry.id === id)?.nombre ?? '') : '';
    setNameDialog({ kind, mode: dialogMode, id: dialogMode === 'edit' ? id : 0, name });
  };

  const classificationRow = (kind: ClassificationKind) => {
    const isGroup = kind === 'group';
    const list = isGroup ? allTipoClases : allTematicas;
    const value = isGroup ? grupoId : tematicaId;
    const chosenInList = list.some((entry) => entry.id === value);
    return (
      <div className="flex items-center gap-[6px]">
        <select
          data-testid={isGroup ? 'session-form-group' : 'session-form-theme'}
          aria-label={isGroup ? t('sessions.modal_grupo', 'Grupo') : t('sessions.modal_tematica', 'Temática')}
          value={value}
          onChange={(event) => {
            const next = Number(event.currentTarget.value);
            if (isGroup) setGrupoId(next);
            else setTematicaId(next);
          }}
          className={`${fieldClass} min-w-0 flex-1`}
        >
          {isGroup ? (
            <option value={0} disabled>
              {t('sessions.placeholder_grupo', 'Seleccionar un grupo...')}
            </option>
          ) : (
            <option value={0}>{t('sessions.sin_tematica', 'Sin temática')}</option>
          )}
          {list.map((entry) => (
            <option key={entry.id} value={entry.id}>
              {entry.nombre ?? ''}
            </option>
          ))}
        </select>
        <button
          type="button"
          className={outlinedSquareButton}
          data-testid={isGroup ? 'session-form-edit-group' : 'session-form-edit-theme'}
          title={isGroup ? t('sessions.editar_grupo', 'Editar grupo') : t('sessions.editar_tematica', 'Editar temática')}
          disabled={value === 0 || !chosenInList}
          onClick={() => openNameDialog(kind, 'edit')}
        >
          <i className="ti ti-edit" aria-hidden="true" />
        </button>
        <button
          type="button"
          className={primarySquareButton}
          data-testid={isGroup ? 'session-form-new-group' : 'session-form-new-theme'}
          title={isGroup ? t('sessions.nuevo_grupo', 'Nuevo grupo') : t('sessions.nueva_tematica', 'Nueva temática')}
          onClick={() => openNameDialog(kind, 'new')}
        >
          <i className="ti ti-plus" aria-hidden="true" />
        </button>
      </div>
    );
  };

  return (
    <div
      className="fixed inset-0 z-[1000] flex items-center justify-center"
      style={{ background: 'rgba(0,0,0,0.45)' }}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        data-testid="session-form"
        aria-label={mode === 'new' ? t('sessions.modal_nueva', 'Nueva sesión') : t('sessions.modal_editar', 'Editar sesión')}
        className="flex max-h-[85vh] w-[360px] max-w-[90vw] flex-col gap-[10px] overflow-y-auto rounded-[12px] bg-surface p-[18px] text-text shadow-[0_10px_40px_rgba(0,0,0,0.3)]"
      >
        <div className="text-[14px] font-semibold">
          {mode === 'new'
            ? t('sessions.modal_nueva', 'Nueva sesión')
            : t('sessions.modal_editar', 'Editar sesión')}
        </div>
        <label className="flex flex-col gap-[4px]">
          <span className={labelClass}>{t('sessions.modal_nombre', 'Nombre')} *</span>
          <input
            type="text"
            autoFocus
            data-testid="session-form-name"
            value={nombre}
            onChange={(event) => setNombre(event.currentTarget.value)}
            className={fieldClass}
          />
        </label>
        <label className="flex flex-col gap-[4px]">
          <span className={labelClass}>{t('sessions.modal_fecha', 'Fecha')}</span>
          <input
            type="date"
            data-testid="session-form-date"
            value={fecha}
            onChange={(event) => setFecha(event.currentTarget.value)}
            className={fieldClass}
          />
        </label>
        <div className="flex flex-col gap-[4px]">
          <span className={labelClass}>{t('sessions.modal_grupo', 'Grupo')}</span>
          {classificationRow('group')}
        </div>
        <div className="flex flex-col gap-[4px]">
          <span className={labelClass}>{t('sessions.modal_tematica', 'Temática')}</span>
          {classificationRow('theme')}
        </div>
        <label className="flex flex-col gap-[4px]">
          <span className={labelClass}>{t('sessions.modal_objetivo', 'Objetivo')}</span>
          <textarea
            data-testid="session-form-objective"
            value={objetivo}
            onChange={(event) => setObjetivo(event.currentTarget.value)}
            className={`${fieldClass} min-h-[70px] resize-y`}
          />
        </label>
        <div className="mt-[4px] flex justify-end gap-[8px]">
          <button
            type="button"
            data-testid="session-form-cancel"
            onClick={onClose}
            className="rounded-[7px] border-[0.5px] border-border-md bg-transparent px-[14px] py-[6px] text-[12px] text-text"
          >
            {t('common.cancel', 'Cancelar')}
          </button>
          <button
            type="button"
            data-testid="session-form-save"
            disabled={saving}
            onClick={() => void save()}
            className="rounded-[7px] border-0 bg-primary px-[14px] py-[6px] text-[12px] font-semibold text-white"
          >
            {t('common.save', 'Guardar')}
          </button>
        </div>
      </div>
      {nameDialog && (
        <ClassificationNameDialog
          state={nameDialog}
          onChange={(name) => setNameDialog({ ...nameDialog, name })}
          onConfirm={() => void confirmName(nameDialog)}
          onClose={() => setNameDialog(null)}
        />
      )}
      <DialogToast message={toast.message} bottom={80} />
    </div>
  );
}

interface ClassificationNameDialogProps {
  state: NameDialogState;
  onChange: (name: string) => void;
  onConfirm: () => void;
  onClose: () => void;
}

// The key of each title, with its Spanish text as the default.
const nameDialogTitles: Record<ClassificationKind, Record<SessionFormMode, [string, string]>> = {
  group: { new: ['sessions.nuevo_grupo', 'Nuevo grupo'], edit: ['sessions.editar_grupo', 'Editar grupo'] },
  theme: { new: ['sessions.nueva_tematica', 'Nueva temática'], edit: ['sessions.editar_tematica', 'Editar temática'] },
};

// The small dialog that names a new group or theme, or gives one a new name.
function ClassificationNameDialog({ state, onChange, onConfirm, onClose }: ClassificationNameDialogProps) {
  const { t } = useTranslation();
  useEscapeToClose(onClose);
  return (
    <div
      className="fixed inset-0 z-[1100] flex items-center justify-center"
      style={{ background: 'rgba(0,0,0,0.45)' }}
      onMouseDown={(event) => {
        event.stopPropagation();
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        data-testid="classification-dialog"
        aria-label={t(...nameDialogTitles[state.kind][state.mode])}
        className="flex w-[300px] max-w-[90vw] flex-col gap-[10px] rounded-[12px] bg-surface p-[16px] text-text shadow-[0_10px_40px_rgba(0,0,0,0.3)]"
      >
        <div className="text-[13px] font-semibold">{t(...nameDialogTitles[state.kind][state.mode])}</div>
        <label className="flex flex-col gap-[4px]">
          <span className={labelClass}>{t('sessions.modal_nombre', 'Nombre')} *</span>
          <input
            type="text"
            autoFocus
            data-testid="classification-name"
            value={state.name}
            onChange={(event) => onChange(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') onConfirm();
            }}
            className={fieldClass}
          />
        </label>
        <div className="flex justify-end gap-[8px]">
          <button
            type="button"
            onClick={onClose}
            className="rounded-[7px] border-[0.5px] border-border-md bg-transparent px-[12px] py-[5px] text-[12px] text-text"
          >
            {t('sessions.cancelar', 'Cancelar')}
          </button>
          <button
            type="button"
            data-testid="classification-save"
            onClick={onConfirm}
            className="rounded-[7px] border-0 bg-primary px-[12px] py-[5px] text-[12px] font-semibold text-white"
          >
            {t('sessions.guardar', 'Guardar')}
          </button>
        </div>
      </div>
    </div>
  );
}

export default SessionFormModal;
