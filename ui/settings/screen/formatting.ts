// The settings screen's display helpers and fixed option lists.
import { formatDateTime } from '../../i18n/dateTime';
import type { FontFamilyKey, FontSizeKey } from '../../styles/theme';
import type { CloudBackupStatus, CloudUploadResult } from '../cloud';

/**
 * A byte count as "—", "N KB" (rounded, at least 1) or "N.N MB" (from 1,048,576 bytes on): the one
 * rule for every size the settings screen shows, local copies and server backups alike.
 */
export function formatBackupSize(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes) || bytes <= 0) return '—';
  if (bytes >= 1_048_576) return `${(bytes / 1_048_576).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

export const fontSizeOptions: ReadonlyArray<{ value: FontSizeKey; key: string; label: string }> = [
  { value: 'sm', key: 'desktop.settings.appearance.size_sm', label: 'Pequeño' },
  { value: 'md', key: 'desktop.settings.appearance.size_md', label: 'Mediano' },
  { value: 'lg', key: 'desktop.settings.appearance.size_lg', label: 'Grande' },
];

export const fontFamilyOptions: ReadonlyArray<{ value: FontFamilyKey; key: string; label: string }> = [
  { value: 'system', key: 'desktop.settings.appearance.font_system', label: 'Sistema' },
  { value: 'roboto', key: 'desktop.settings.appearance.font_roboto', label: 'Roboto' },
  { value: 'montserrat', key: 'desktop.settings.appearance.font_montserrat', label: 'Montserrat' },
  { value: 'inter', key: 'desktop.settings.appearance.font_inter', label: 'Inter' },
];

/** What a database download loses, listed in its warning. */
export const syncWarnItems: ReadonlyArray<{ icon: string; key: string; text: string }> = [
  { icon: 'ti-folder-user', key: 'desktop.settings.sync.warn_item_folders', text: 'Mis Carpetas (música personal)' },
  { icon: 'ti-library', key: 'desktop.settings.sync.warn_item_promoted', text: 'Temas pasados a Colecciones' },
  { icon: 'ti-list-details', key: 'desktop.settings.sync.warn_item_sessions', text: 'Sesiones creadas en el Desktop' },
];

/** A server backup's size as the server gives it, in megabytes: the number and " MB" ("0 MB" too). */
export function formatServerBackupSize(sizeMb: number): string {
  return `${sizeMb} MB`;
}

/**
 * The server backup's status line after its label: the date and, when the size is present
 * (0 included), a comma and the size. Null when the server holds no backup.
 */
export function cloudStatusDetail(status: CloudBackupStatus | null): string | null {
  if (!status?.has_backup) return null;
  const size = typeof status.size_mb === 'number' ? `, ${formatServerBackupSize(status.size_mb)}` : '';
  return `${formatDateTime(status.fecha_backup)}${size}`;
}

/** The bracketed part after "uploaded": the date and, when the size is present and not 0, the size. */
export function uploadedDetail(data: CloudUploadResult | null | undefined): string {
  const size = typeof data?.size_mb === 'number' && data.size_mb !== 0 ? `, ${formatServerBackupSize(data.size_mb)}` : '';
  return `(${formatDateTime(data?.fecha_backup)}${size})`;
}
