// The promotion dialog's starting values and the promotion form it builds from what was chosen.
import type { MusicItem } from '../music/types';
import type { CatalogueOption } from './editSongTables';
import { PERSONAL_PROCEDENCIA } from './personalProcedencia';
import type { PromotionForm } from './promoteToCatalog';
import type { SongFormOptions } from './songFormOptions';
import { emptySongFormValues, temaUpdateFrom, type SongFormValues } from './songFormRules';

const folded = (text: string | null | undefined) => (text ?? '').trim().toLowerCase();

/**
 * The form as the dialog opens: the song's name, the performer whose name equals the song's
 * artist apart from case and surrounding blanks (none otherwise), the personal collection, and
 * nothing else chosen.
 */
export function promotionStartValues(item: MusicItem, interpretes: readonly CatalogueOption[]): SongFormValues {
  const artist = folded(item.interprete);
  const performer = artist === '' ? undefined : interpretes.find((p) => folded(p.nombre) === artist);
  return {
    ...emptySongFormValues(),
    nombre: item.nombre ?? '',
    id_interprete: performer?.id ?? null,
    id_procedencia: PERSONAL_PROCEDENCIA,
  };
}

const nameIn = (list: readonly CatalogueOption[], id: number | null): string | null =>
  id === null ? null : (list.find((entry) => entry.id === id)?.nombre ?? null);

/** The promotion form of the chosen values, with the chosen entries' names from the lists. */
export function promotionFormFrom(values: SongFormValues, options: SongFormOptions): PromotionForm {
  const written = temaUpdateFrom(values);
  return {
    nombre: written.nombre,
    idProcedencia: values.id_procedencia ?? PERSONAL_PROCEDENCIA,
    idInterprete: values.id_interprete,
    idIdioma: values.id_idioma,
    idLinea1: values.id_linea1,
    idLinea2: values.id_linea2,
    infoArchivo: written.info_archivo,
    ejercicios: [...values.ejercicios],
    labels: {
      coleccion: nameIn(options.procedencias, values.id_procedencia),
      interprete: nameIn(options.interpretes, values.id_interprete),
      idioma: nameIn(options.idiomas, values.id_idioma),
      linea1: nameIn(options.lineas1, values.id_linea1),
      linea2: nameIn(options.lineas2, values.id_linea2),
      ejercicios: values.ejercicios.flatMap((id) => {
        const name = nameIn(options.ejercicios, id);
        return name === null ? [] : [name];
      }),
    },
  };
}
