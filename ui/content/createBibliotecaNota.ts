// An administrator's new library note or glossary term, posted to the server.
import { apiClient, serverPaths } from '../account/auth';

export interface NuevaNota {
  titulo: string;
  contenido: string;
  /** 0 a note, 1 a glossary term. */
  glosario: 0 | 1;
  lang: string;
}

/** Posts the note; answers the id the server gave it. */
export async function createBibliotecaNota(nota: NuevaNota): Promise<unknown> {
  const answer = await apiClient.post<{ id?: unknown }>(serverPaths.adminBibliotecaNotas.path, nota);
  return answer.data?.id;
}
