// The settings screen's display helpers and fixed option lists.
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

/** An ISO date-time text in the local date and time form; "" when empty or unreadable. */
export function formatDateTime(iso: string | null | undefined): string {
  if (!iso) return '';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleString();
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

/**
 * A server backup's size, which the server gives in megabytes of 1,048,576 bytes, by the rule of
 * formatBackupSize, so that it reads like the local copies beside it ("20 KB", not "0.02 MB"). A
 * size of 0 (what the server rounds a small backup to) reads "0 KB".
 */
export function formatServerBackupSize(sizeMb: number): string {
  if (!Number.isFinite(sizeMb) || sizeMb <= 0) return '0 KB';
  return formatBackupSize(sizeMb * 1_048_576);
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
  const size = data?.size_mb ? `, ${formatServerBackupSize(data.size_mb)}` : '';
  return `(${formatDateTime(data?.fecha_backup)}${size})`;
}
