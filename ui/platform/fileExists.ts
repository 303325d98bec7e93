import { invoke } from './invoke';

/**
 * Whether a file or folder exists at an absolute path. A failed test (no path, a refused one, an
 * unreachable drive) counts as not there.
 */
export async function fileExists(path: string | null | undefined): Promise<boolean> {
  if (path == null || path === '') return false;
  try {
    return (await invoke<boolean>('file_exists', { path })) === true;
  } catch {
    return false;
  }
}
