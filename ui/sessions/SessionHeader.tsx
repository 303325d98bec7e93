// The band above the item list: the selected session's name, then its date, group and theme.
import { useTranslation } from '../i18n';
import type { SessionSummary } from './data';
import { formatSessionDate } from './sessionView';

export function SessionHeader({ session }: { session: SessionSummary | null }) {
  const { t } = useTranslation();
  const parts = session
    ? [
        formatSessionDate(session.date) === '—' ? '' : formatSessionDate(session.date),
        session.groupName ?? '',
        session.thematicName ?? '',
      ].filter((part) => part !== '')
    : [];
  return (
    <div className="truncate border-b-[0.5px] border-border px-[10px] py-[6px] text-[12px]" data-testid="session-header">
      <span className="font-semibold text-text">{session ? (session.name ?? '').trim() : t('sessions.seleccionar_sesion', 'Seleccioná una sesión')}</span>
      {parts.map((part) => (
        <span key={part} className="text-text-muted">
          {' · '}
          {part}
        </span>
      ))}
    </div>
  );
}
