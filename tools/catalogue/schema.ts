// The tables of the downloaded catalogue file: catalogue, sessions, theory and the content
// tables of the library and links. The program's own tables (sync marks, shared sessions,
// personal library, promotions) are not here: the program creates those itself after a
// download, and so does the column addition of `vista_local` and `es_itunes` on `kir_clases`.
//
// Identifiers, flags and numbers are INTEGER; names, paths, durations and dates are TEXT.
// Tables whose rows the program addresses by a single key get that key as INTEGER PRIMARY KEY
// (the session items in particular, which the program inserts without an id). The theory table
// has none: its rows are addressed by `id`, which the program does not treat as unique.

export type ColumnType = 'INTEGER' | 'TEXT';

export interface ColumnDef {
  name: string;
  type: ColumnType;
  primaryKey?: boolean;
  defaultValue?: number;
}

export interface TableDef {
  name: string;
  columns: ColumnDef[];
}

const key = (name: string): ColumnDef => ({ name, type: 'INTEGER', primaryKey: true });
const int = (name: string, defaultValue?: number): ColumnDef => ({ name, type: 'INTEGER', defaultValue });
const text = (name: string): ColumnDef => ({ name, type: 'TEXT' });
const lookup = (name: string): TableDef => ({ name, columns: [key('id'), text('nombre')] });

const theoryButtons = Array.from({ length: 10 }, (_, i) => text(`boton${String(i + 1).padStart(2, '0')}`));

export const catalogueTables: TableDef[] = [
  {
    name: 'kir_temas',
    columns: [
      key('id'),
      text('nombre'),
      text('duracion'),
      text('ubicacion'),
      int('numeracioncarpeta'),
      text('info_archivo'),
      int('id_idioma'),
      int('id_interprete'),
      int('id_procedencia'),
      int('id_linea1'),
      int('id_linea2'),
      int('filtroduplicados'),
    ],
  },
  {
    name: 'kir_temasejercicios_esp',
    columns: [
      key('id'),
      int('id_tema'),
      int('id_ejercicio'),
      int('id_teoria'),
      int('colortema'),
      text('caracteristicasubjetiva'),
      int('subido'),
      int('filtroduplicados'),
    ],
  },
  {
    name: 'kir_ejercicios_esp',
    columns: [
      key('id'),
      text('nombre'),
      int('id_tipoejercicio'),
      int('id_procedencia'),
      int('filtroduplicados'),
      text('info'),
      text('descripcion'),
      text('descripcionmovimiento'),
      text('notazelur'),
      text('explicacionobjetivo'),
      text('efectoregulador'),
    ],
  },
  lookup('kir_interpretes'),
  lookup('kir_idiomas'),
  lookup('kir_lineas1'),
  lookup('kir_lineas2'),
  {
    name: 'kir_procedencias',
    columns: [key('id'), int('id_nuevo'), text('nombre'), int('filtrada'), int('mostrar')],
  },
  lookup('kir_tipoclases'),
  lookup('kir_favoritos'),
  lookup('kir_busqueda'),
  {
    name: 'kir_clases',
    columns: [
      key('id'),
      text('nombre'),
      text('fechaclase'),
      int('id_tipoclase'),
      int('id_tematica'),
      text('comentario'),
      text('resultado'),
      int('chkclasedada'),
      int('recibida'),
      int('papelera'),
      int('backup'),
      int('sincro'),
      int('sdoc'),
      int('id_origen'),
    ],
  },
  {
    name: 'kir_temasclases',
    columns: [
      key('id'),
      int('id_clase'),
      int('id_tema'),
      int('id_ejercicio'),
      int('orden'),
      int('opttotal'),
      text('posicioninicial'),
      text('posicionfinal'),
      int('fade'),
      int('tiempofade'),
      text('comentario'),
      int('repite'),
      int('volumen'),
      text('lugarejercicio'),
      text('aliasejercicio'),
      int('colorclase'),
      int('pausa'),
      int('repeticiones'),
      int('bajar'),
      int('inicio_lento'),
      int('inicio_segundos'),
    ],
  },
  {
    name: 'teo_teoria_esp',
    columns: [
      int('id'),
      int('id_tbl'),
      text('nombreejercicio'),
      ...theoryButtons,
      text('zelur2009'),
      text('otros'),
      text('video1'),
      text('video2'),
      text('archivo1'),
      text('archivo2'),
      text('campomagico'),
      text('link'),
      int('tienelink'),
      text('nombrelink'),
      text('descripcionlink'),
    ],
  },
  { name: 'teo_palabras_esp', columns: [key('id_tbl'), text('nombre')] },
  { name: 'teo_teoria_palabras_esp', columns: [key('id_tbl'), int('id_teoria'), int('id_palabra')] },
  {
    name: 'teo_tiposejercicios_esp',
    columns: [key('id_tbl'), text('nombre'), text('descripcion'), int('ver'), int('mostrar')],
  },
  // Only its presence matters to the program; it ties theories to exercise types.
  { name: 'teo_teoria_tipos_esp', columns: [key('id_tbl'), int('id_teoria'), int('id_tipoejercicio')] },
  {
    name: 'teo_contenidos_esp',
    columns: [
      key('id_tbl'),
      text('titulo'),
      text('nota'),
      text('fecha'),
      int('glosario', 0),
      int('id_fuente'),
      text('link'),
      int('id_archivonotas'),
      int('esvideo', 0),
      text('adicional'),
      text('fecha_subida'),
      text('updated_at'),
      int('leido', 0),
    ],
  },
  {
    name: 'kir_archivonotas',
    columns: [key('id'), int('id_nota'), text('archivo'), text('titulo'), text('fecha_subida'), text('updated_at')],
  },
  { name: 'kir_autores_local', columns: [key('id'), text('nombre')] },
  {
    name: 'kir_titulos_esp',
    columns: [
      key('id'),
      text('titulo'),
      text('descripcion'),
      text('autor'),
      int('gratis', 0),
      text('modulo'),
      text('updated_at'),
      int('leido', 0),
    ],
  },
  {
    name: 'kir_videostitulos_esp',
    columns: [key('id_tbl'), int('id_tbltitulos'), text('titulo'), text('descripcion'), text('link'), text('updated_at')],
  },
];

export function createTableSql(table: TableDef): string {
  const columns = table.columns.map((c) => {
    let sql = `${c.name} ${c.type}`;
    if (c.primaryKey) sql += ' PRIMARY KEY';
    if (c.defaultValue !== undefined) sql += ` DEFAULT ${c.defaultValue}`;
    return sql;
  });
  return `CREATE TABLE ${table.name} (${columns.join(', ')});`;
}
