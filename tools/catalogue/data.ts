// The rows of the sample catalogue: collections, lookup values, exercises and their theory,
// songs with their exercise links, sessions with their items, quick-search tags and the library
// and links content. Everything is drawn from one seeded random source, in a fixed order.
import { Random } from './random';
import type { Row } from './sql';
import * as words from './words';

export type CatalogueSize = 'small' | 'large';

interface Profile {
  collections: number;
  hiddenCollections: number; // `filtrada` 0
  unmarkedCollections: number; // `filtrada` NULL (offered, like 1)
  performers: number;
  languages: number;
  lines1: number;
  lines2: number;
  exerciseTypes: number;
  exercises: number;
  repeatedExerciseNames: number; // extra exercises that repeat an earlier name under a new id
  songs: number; // before the duplicates
  duplicates: number; // copies of earlier songs in another collection, all links shared
  nearDuplicates: number; // same title, performer and duration, but other exercises
  linksPerSong: [number, number];
  theoryShare: number;
  words: number;
  groups: number;
  themes: number;
  sessions: number;
  itemsPerSession: [number, number];
}

const profiles: Record<CatalogueSize, Profile> = {
  small: {
    collections: 6,
    hiddenCollections: 1,
    unmarkedCollections: 2,
    performers: 18,
    languages: 6,
    lines1: 4,
    lines2: 6,
    exerciseTypes: 6,
    exercises: 21,
    repeatedExerciseNames: 3,
    songs: 56,
    duplicates: 3,
    nearDuplicates: 1,
    linksPerSong: [2, 4],
    theoryShare: 0.85,
    words: 30,
    groups: 5,
    themes: 8,
    sessions: 6,
    itemsPerSession: [6, 10],
  },
  large: {
    collections: 40,
    hiddenCollections: 3,
    unmarkedCollections: 10,
    performers: 1500,
    languages: 8,
    lines1: 5,
    lines2: 8,
    exerciseTypes: 8,
    exercises: 390,
    repeatedExerciseNames: 30,
    songs: 29_690,
    duplicates: 300,
    nearDuplicates: 10,
    linksPerSong: [1, 3],
    theoryShare: 0.85,
    words: 300,
    groups: 12,
    themes: 15,
    sessions: 300,
    itemsPerSession: [8, 20],
  },
};

export const theoryPlaceholders = ['0', '.', '-', 'null', 'undefined', 'N/A', 'n/a'];

/** Facilitator numbers of the colleagues who sent the received sessions (2203 is a development server account). */
const senders = [2203, 3310];

export type CatalogueRows = Record<string, Row[]>;

const capitalize = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
const pad2 = (n: number) => String(n).padStart(2, '0');

/** Upper-case of the letters a to z only, the way the database's UPPER folds. */
const asciiUpper = (s: string) => s.replace(/[a-z]/g, (c) => c.toUpperCase());

/** "mm:ss", or "hh:mm:ss" from one hour on. */
export function formatDuration(seconds: number): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  return h > 0 ? `${pad2(h)}:${pad2(m)}:${pad2(s)}` : `${pad2(m)}:${pad2(s)}`;
}

/** A position inside a song as minutes and seconds (minutes may pass 59). */
const formatPosition = (seconds: number) => `${pad2(Math.floor(seconds / 60))}:${pad2(seconds % 60)}`;

/** A file-name part without the characters Windows refuses in names. */
function cleanFileName(s: string): string {
  return s
    .replace(/[<>:"/\\|?*]/g, '')
    .replace(/\s+/g, ' ')
    .replace(/[. ]+$/, '')
    .trim();
}

/** Days after 2023-01-02 as year-month-day; computed from a fixed epoch, never from the clock. */
function dayText(offsetDays: number): string {
  return new Date(Date.UTC(2023, 0, 2) + offsetDays * 86_400_000).toISOString().slice(0, 10);
}

export function buildCatalogue(size: CatalogueSize, seed: number): CatalogueRows {
  const p = profiles[size];
  const rng = new Random(seed);

  // Lookup tables.
  const lookup = (names: readonly string[]) => names.map((nombre, i) => ({ id: i + 1, nombre }));
  const idiomas = lookup(words.languages.slice(0, p.languages));
  const lineas1 = lookup(words.lines1.slice(0, p.lines1));
  const lineas2 = lookup(words.lines2.slice(0, p.lines2));

  const performerNames = new Set<string>();
  while (performerNames.size < p.performers) {
    const roll = rng.next();
    let name: string;
    if (roll < 0.6) name = `${rng.pick(words.firstNames)} ${rng.pick(words.surnames)}`;
    else if (roll < 0.85) name = `${rng.pick(words.firstNames)} ${rng.pick(words.surnames)} ${rng.pick(words.surnames)}`;
    else name = `${rng.pick(words.bandPrefixes)} ${rng.pick(words.bandNames)}`;
    performerNames.add(name);
  }
  const interpretes = lookup([...performerNames]);

  // Collections: `id_nuevo` is the folder number and never equals the row's own `id`.
  const numbers = rng.shuffle(Array.from({ length: p.collections * 3 }, (_, i) => i + 2));
  const procedencias: Row[] = [];
  const baseNames = words.collectionNames;
  for (let i = 0; i < p.collections; i++) {
    const id = i + 1;
    let idNuevo = numbers[i];
    if (idNuevo === id) idNuevo = numbers[p.collections + i];
    const round = Math.floor(i / baseNames.length);
    const nombre = baseNames[i % baseNames.length] + (round > 0 ? ` Vol. ${round + 1}` : '');
    procedencias.push({ id, id_nuevo: idNuevo, nombre, filtrada: 1, mostrar: 1 });
  }
  // The first collection always stays offered; the others are hidden or left unmarked at random.
  const others = rng.shuffle(procedencias.slice(1));
  others.slice(0, p.hiddenCollections).forEach((c) => {
    c.filtrada = 0;
    c.mostrar = 0;
  });
  others.slice(p.hiddenCollections, p.hiddenCollections + p.unmarkedCollections).forEach((c) => {
    c.filtrada = null;
  });
  const collectionNumbers = procedencias.map((c) => c.id_nuevo as number);
  const offeredNumbers = procedencias.filter((c) => c.filtrada !== 0).map((c) => c.id_nuevo as number);

  // Exercise types and exercises; some names come back under a new id in another collection.
  const tipos: Row[] = words.exerciseTypes.slice(0, p.exerciseTypes).map(([nombre, descripcion], i) => ({
    id_tbl: i + 1,
    nombre,
    descripcion,
    ver: 1,
    mostrar: 1,
  }));
  const allNames = words.exerciseHeads.flatMap(([head, gender]) =>
    words.exerciseTails.map((tail) => `${head} ${typeof tail === 'string' ? tail : tail[gender === 'f' ? 0 : 1]}`),
  );
  const uniqueNames = rng.shuffle(allNames).slice(0, p.exercises);
  const exerciseNames = [...uniqueNames, ...rng.sample(uniqueNames, p.repeatedExerciseNames)];

  const theoryByName = new Map<string, number>();
  const theoryNames: string[] = [];
  for (const name of uniqueNames) {
    if (rng.chance(p.theoryShare)) {
      theoryNames.push(name);
      theoryByName.set(name, theoryNames.length);
    }
  }
  // A name without theory always exists, so the older texts on the exercise row have a use.
  if (theoryNames.length === uniqueNames.length) {
    const dropped = theoryNames.pop()!;
    theoryByName.delete(dropped);
  }

  const ejercicios: Row[] = [];
  const exerciseTypeByName = new Map<string, number>();
  const exerciseIdsByName = new Map<string, number[]>();
  exerciseNames.forEach((nombre, i) => {
    const id = i + 1;
    const firstOfName = !exerciseIdsByName.has(nombre);
    const tipo = firstOfName ? rng.int(1, tipos.length) : exerciseTypeByName.get(nombre)!;
    exerciseTypeByName.set(nombre, tipo);
    exerciseIdsByName.set(nombre, [...(exerciseIdsByName.get(nombre) ?? []), id]);
    const legacy = !theoryByName.has(nombre) || rng.chance(0.05);
    const legacyText = () => {
      const roll = rng.next();
      if (roll < 0.6) return rng.sample(words.theoryPhrases, rng.int(1, 2)).join(' ');
      if (roll < 0.75) return rng.pick(theoryPlaceholders);
      return roll < 0.9 ? '' : null;
    };
    ejercicios.push({
      id,
      nombre,
      id_tipoejercicio: tipo,
      id_procedencia: rng.pick(offeredNumbers),
      filtroduplicados: 0,
      info: rng.chance(0.4) ? `Duración sugerida: ${rng.int(3, 12)} minutos.` : null,
      descripcion: legacy ? rng.sample(words.theoryPhrases, 2).join(' ') : null,
      descripcionmovimiento: legacy ? legacyText() : null,
      notazelur: legacy ? legacyText() : null,
      explicacionobjetivo: legacy ? legacyText() : null,
      efectoregulador: legacy ? legacyText() : null,
    });
  });

  // Theory rows, one per named exercise that has one. A few have special shapes: only the
  // eleventh text, only the tenth, nothing but placeholders.
  const special = rng.sample(
    theoryNames.map((_, i) => i),
    Math.min(theoryNames.length, size === 'small' ? 3 : 15),
  );
  const shapeOf = (index: number) => {
    const k = special.indexOf(index);
    if (k < 0) return 'full';
    return (['zelurOnly', 'boton10Only', 'placeholdersOnly'] as const)[k % 3];
  };
  // The first ordinary theory holds all ten texts.
  const complete = theoryNames.findIndex((_, i) => shapeOf(i) === 'full');
  const teorias: Row[] = theoryNames.map((name, i) => {
    const id = i + 1;
    const shape = shapeOf(i);
    const roll = rng.next();
    const stored = roll < 0.1 ? asciiUpper(name) : roll < 0.15 ? `  ${name} ` : name;
    const row: Row = { id, id_tbl: id, nombreejercicio: stored };
    const placeholderFields = shape === 'full' && i !== complete && rng.chance(0.25) ? new Set(rng.sample([1, 2, 3, 4, 5, 6, 7, 8, 9], rng.int(1, 2))) : new Set<number>();
    for (let b = 1; b <= 10; b++) {
      const field = `boton${pad2(b)}`;
      if (shape === 'placeholdersOnly') row[field] = rng.chance(0.5) ? rng.pick(theoryPlaceholders) : rng.chance(0.5) ? ` ${rng.pick(theoryPlaceholders)} ` : null;
      else if (shape === 'zelurOnly') row[field] = rng.chance(0.5) ? '' : null;
      else if (shape === 'boton10Only') row[field] = b === 10 ? rng.pick(words.theoryPhrases) : '';
      else if (b === 10 && i !== complete) row[field] = rng.chance(0.3) ? rng.pick(words.theoryPhrases) : rng.chance(0.7) ? '' : null;
      else if (placeholderFields.has(b)) row[field] = rng.pick(theoryPlaceholders);
      else if (i !== complete && rng.chance(0.08)) row[field] = null;
      else row[field] = rng.sample(words.theoryPhrases, rng.int(1, 3)).join(rng.chance(0.2) ? '\n' : ' ');
    }
    row.zelur2009 = shape === 'zelurOnly' || rng.chance(0.5) ? rng.sample(words.theoryPhrases, 2).join(' ') : '';
    const withLink = shape === 'full' && rng.chance(0.2);
    Object.assign(row, {
      otros: '',
      video1: '',
      video2: '',
      archivo1: withLink ? `teoria-${id}.pdf` : '',
      archivo2: '',
      campomagico: '',
      link: withLink ? `https://videos.example.org/teoria/${id}` : '',
      tienelink: withLink ? 1 : 0,
      nombrelink: withLink ? 'Video de referencia' : '',
      descripcionlink: withLink ? `Demostración: ${name}` : '',
    });
    return row;
  });
  // A theory that holds only the eleventh text counts as empty: give its exercise older texts to move in.
  teorias.forEach((_teoria, i) => {
    if (shapeOf(i) !== 'zelurOnly') return;
    const exercise = ejercicios.find((e) => e.nombre === theoryNames[i])!;
    exercise.descripcion = rng.sample(words.theoryPhrases, 2).join(' ');
    exercise.explicacionobjetivo = rng.pick(words.theoryPhrases);
    exercise.efectoregulador = '-';
  });

  const teoriaTipos: Row[] = theoryNames.map((name, i) => ({
    id_tbl: i + 1,
    id_teoria: i + 1,
    id_tipoejercicio: exerciseTypeByName.get(name)!,
  }));

  // Generative words and their links to theories.
  const wordPool =
    p.words <= words.generativeWords.length
      ? words.generativeWords
      : [...words.generativeWords, ...words.generativeWords.flatMap((w) => words.wordQualifiers.map((q) => `${w} ${q}`))];
  const palabras: Row[] = rng
    .sample(wordPool, p.words)
    .map((nombre, i) => ({ id_tbl: i + 1, nombre }));
  const teoriaPalabras: Row[] = [];
  for (const t of teorias) {
    if (rng.chance(0.25)) continue;
    for (const w of rng.sample(palabras, rng.int(1, 5))) {
      teoriaPalabras.push({ id_tbl: teoriaPalabras.length + 1, id_teoria: t.id, id_palabra: w.id_tbl });
    }
  }

  // Songs.
  const temas: Row[] = [];
  const links: Row[] = [];
  const trackCounter = new Map<number, number>();
  const usedLocations = new Set<string>();
  const exerciseCount = ejercicios.length;
  const exerciseIds = ejercicios.map((e) => e.id as number);
  const missingCollection = Math.max(...collectionNumbers) + 100;
  // Three songs with a part to play: one longer than an hour, one whose collection has no row,
  // one whose duplicate mark is NULL.
  const [hourLongSong, orphanSong, nullMarkSong] = rng.sample(
    Array.from({ length: p.songs }, (_, i) => i),
    3,
  );

  const title = () => {
    if (rng.chance(size === 'small' ? 0.25 : 0.02)) return rng.pick(words.fixedTitles);
    const n = () => rng.pick(words.titleNouns);
    switch (rng.int(0, 6)) {
      case 0:
        return `${capitalize(n())} de ${n()}`;
      case 1:
        return `${capitalize(n())} de ${rng.pick(words.titlePlaces)}`;
      case 2:
        return `Canción para ${rng.pick(words.firstNames)}`;
      case 3:
        return `${capitalize(n())} ${rng.pick(words.titleAdjectives)}`;
      case 4:
        return `${capitalize(n())} y ${n()}`;
      case 5:
        return `${rng.pick(['Mi', 'Tu', 'Nuestro'])} ${n()}`;
      default:
        return `${capitalize(n())} en ${rng.pick(words.titlePlaces)}`;
    }
  };

  const durationSeconds = (forceHour: boolean) => {
    if (forceHour) return rng.int(3600, 4500);
    const roll = rng.next();
    if (roll < 0.9) return rng.int(110, 480);
    if (roll < 0.99) return rng.int(600, 1500);
    return rng.int(3600, 4500);
  };

  const location = (folder: number, performer: string, nombre: string, track: number) => {
    const ext = rng.chance(0.15) ? 'm4a' : 'mp3';
    let loc: string;
    if (rng.chance(0.2)) {
      loc = `P${folder}\\M${pad2(Math.floor((track - 1) / 20) + 1)}\\${pad2(track)}.${ext}`;
    } else {
      const base = `P${folder}\\${cleanFileName(`${performer} - ${nombre}`)}`;
      loc = `${base}.${ext}`;
      for (let k = 2; usedLocations.has(loc.toLowerCase()); k++) loc = `${base} (${k}).${ext}`;
    }
    usedLocations.add(loc.toLowerCase());
    return loc;
  };

  const seconds = new Map<number, number>();
  const addSong = (fields: { nombre: string; interprete: number; duracion: number; folder: number; idioma: number; linea1: number; linea2: number | null; mark: number | null }) => {
    const id = temas.length + 1;
    const track = (trackCounter.get(fields.folder) ?? 0) + 1;
    trackCounter.set(fields.folder, track);
    seconds.set(id, fields.duracion);
    temas.push({
      id,
      nombre: fields.nombre,
      duracion: formatDuration(fields.duracion),
      ubicacion: location(fields.folder, interpretes[fields.interprete - 1].nombre, fields.nombre, track),
      numeracioncarpeta: track,
      info_archivo: rng.chance(0.4) ? rng.pick(words.fileInfos) : null,
      id_idioma: fields.idioma,
      id_interprete: fields.interprete,
      id_procedencia: fields.folder,
      id_linea1: fields.linea1,
      id_linea2: fields.linea2,
      filtroduplicados: fields.mark,
    });
    return id;
  };

  const addLink = (idTema: number, idEjercicio: number, marks: boolean) => {
    const name = exerciseNames[idEjercicio - 1];
    const theory = name === undefined ? undefined : theoryByName.get(name);
    const roll = rng.next();
    links.push({
      id: links.length + 1,
      id_tema: idTema,
      id_ejercicio: idEjercicio,
      // Some links leave the theory to be found by the exercise's name.
      id_teoria: theory !== undefined && rng.chance(0.85) ? theory : 0,
      colortema: !marks ? 0 : roll < 0.8 ? 0 : roll < 0.88 ? 1 : roll < 0.95 ? 2 : 3,
      caracteristicasubjetiva: rng.chance(0.5) ? rng.pick(words.subjectiveTraits) : null,
      subido: rng.chance(0.9) ? 1 : 0,
      filtroduplicados: 0,
    });
  };

  const exercisesOfSong = new Map<number, number[]>();
  for (let i = 0; i < p.songs; i++) {
    const idioma = rng.chance(0.5) ? 1 : rng.int(1, idiomas.length);
    const id = addSong({
      nombre: title(),
      interprete: rng.int(1, interpretes.length),
      duracion: durationSeconds(i === hourLongSong),
      folder: i === orphanSong ? missingCollection : rng.pick(collectionNumbers),
      idioma,
      linea1: rng.int(1, lineas1.length),
      linea2: rng.chance(0.85) ? rng.int(1, lineas2.length) : null,
      mark: i === nullMarkSong ? null : 0,
    });
    const exercises = rng.sample(exerciseIds, rng.int(p.linksPerSong[0], p.linksPerSong[1]));
    exercisesOfSong.set(id, exercises);
    for (const e of exercises) addLink(id, e, true);
  }

  // Copies of earlier songs in another collection: same title, performer and duration. A full
  // duplicate shares all its exercises with the original, so duplicate marking hides it; a near
  // duplicate serves other exercises and stays.
  const originals = rng.sample(
    Array.from({ length: p.songs }, (_, i) => i + 1).filter((id) => temas[id - 1].filtroduplicados === 0 && temas[id - 1].id_procedencia !== missingCollection),
    p.duplicates + p.nearDuplicates,
  );
  originals.forEach((originalId, k) => {
    const original = temas[originalId - 1];
    const folder = rng.pick(offeredNumbers.filter((n) => n !== original.id_procedencia));
    const id = addSong({
      nombre: original.nombre as string,
      interprete: original.id_interprete as number,
      duracion: seconds.get(originalId)!,
      folder,
      idioma: original.id_idioma as number,
      linea1: original.id_linea1 as number,
      linea2: original.id_linea2 as number | null,
      mark: 0,
    });
    const own = exercisesOfSong.get(originalId)!;
    const exercises =
      k < p.duplicates
        ? rng.sample(own, rng.int(Math.min(own.length, p.linksPerSong[0]), own.length))
        : rng.sample(
            exerciseIds.filter((e) => !own.includes(e)),
            rng.int(p.linksPerSong[0], p.linksPerSong[1]),
          );
    exercisesOfSong.set(id, exercises);
    for (const e of exercises) addLink(id, e, false);
  });

  // One link names an exercise that has no row, but its theory still names it. It is taken from
  // a song that has no copy, so the duplicates above keep their shape.
  const copied = new Set(originals);
  const strayLink = rng.pick(links.filter((l) => (l.id_tema as number) <= p.songs && !copied.has(l.id_tema as number)));
  const strayOwn = exercisesOfSong.get(strayLink.id_tema as number)!;
  strayOwn[strayOwn.indexOf(strayLink.id_ejercicio as number)] = exerciseCount + 50;
  strayLink.id_ejercicio = exerciseCount + 50;
  strayLink.id_teoria = rng.int(1, teorias.length);
  // Both favourite marks, each alone and together, always occur.
  rng.sample(links.filter((l) => l !== strayLink), 3).forEach((l, i) => {
    l.colortema = i + 1;
  });

  // Sessions.
  const tipoclases = lookup(words.sessionGroups.slice(0, p.groups));
  const favoritos = lookup(words.sessionThemes.slice(0, p.themes));
  const clases: Row[] = [];
  const temasclases: Row[] = [];
  const playableSongs = temas.filter((t) => offeredNumbers.includes(t.id_procedencia as number)).map((t) => t.id as number);
  const twinOf = (exerciseId: number) => {
    const ids = exerciseIdsByName.get(exerciseNames[exerciseId - 1]) ?? [];
    return ids.find((e) => e !== exerciseId);
  };
  for (let s = 0; s < p.sessions; s++) {
    const id = s + 1;
    const received = s === 3 || (s > 5 && rng.chance(0.08));
    const trashed = !received && (s === 5 || (s > 5 && rng.chance(0.04)));
    const day = dayText(rng.int(0, 720));
    const tema = rng.chance(0.8) ? rng.int(1, favoritos.length) : 0;
    const grupo = rng.int(1, tipoclases.length);
    const nombre = (() => {
      switch (rng.int(0, 3)) {
        case 0:
          return `Clase ${rng.int(1, 40)} - ${tipoclases[grupo - 1].nombre}`;
        case 1:
          return tema > 0 ? favoritos[tema - 1].nombre : `Sesión del ${day}`;
        case 2:
          return `Taller: ${rng.pick(words.sessionThemes)}`;
        default:
          return `Sesión del ${day}`;
      }
    })();
    clases.push({
      id,
      nombre,
      fechaclase: received ? day : `${day} 00:00:00`,
      id_tipoclase: grupo,
      id_tematica: tema,
      comentario: rng.chance(0.8) ? rng.pick(words.sessionObjectives) : '',
      resultado: rng.pick(words.sessionResults),
      chkclasedada: day < '2024-10-01' ? 1 : 0,
      recibida: received ? 1 : 0,
      papelera: trashed ? 1 : 0,
      backup: 0,
      sincro: 0,
      sdoc: 0,
      id_origen: received ? rng.pick(senders) : 0,
    });

    let orden = 0;
    const count = rng.int(p.itemsPerSession[0], p.itemsPerSession[1]);
    for (const [k, songId] of rng.sample(playableSongs, count).entries()) {
      orden += k > 0 && rng.chance(0.1) ? 2 : 1; // orders start at 1 and may leave gaps
      const own = exercisesOfSong.get(songId)!.filter((e) => e <= exerciseCount);
      let exercise = own.length > 0 && rng.chance(0.93) ? rng.pick(own) : 0;
      // The catalogue repeats exercise names: an item may name a twin of the song's exercise.
      const twin = exercise > 0 ? twinOf(exercise) : undefined;
      if (twin !== undefined && rng.chance(0.5)) exercise = twin;
      const length = seconds.get(songId)!;
      const first = s === 0; // the first session shows every kind of play schedule
      const partial = (first && k === 0) || (!first && rng.chance(0.2));
      const repeats = (first && k === 1) || (!first && rng.chance(0.15));
      const slow = (first && k === 2) || (!first && rng.chance(0.15));
      const start = partial ? rng.int(0, Math.floor(length / 3)) : 0;
      const end = partial && rng.chance(0.9) ? rng.int(Math.min(start + 30, length - 5), length - 5) : -1;
      temasclases.push({
        id: temasclases.length + 1,
        id_clase: id,
        id_tema: songId,
        id_ejercicio: exercise,
        orden,
        opttotal: partial ? 0 : 1,
        posicioninicial: partial ? formatPosition(start) : '',
        posicionfinal: end >= 0 ? formatPosition(end) : '',
        fade: 0,
        tiempofade: 0,
        comentario: rng.chance(0.4) ? rng.pick(words.instructions) : '',
        repite: repeats ? rng.int(1, 3) : 0,
        volumen: 0,
        lugarejercicio: '',
        aliasejercicio: exercise > 0 && rng.chance(0.1) ? `${exerciseNames[exercise - 1]} (variante)` : '',
        colorclase: 0,
        pausa: repeats && (first || rng.chance(0.6)) ? rng.int(2, 10) : 0,
        repeticiones: 0,
        bajar: 0,
        inicio_lento: slow ? 1 : 0,
        inicio_segundos: slow ? rng.int(3, 15) : 0,
      });
    }
  }

  const busqueda = lookup(words.quickSearchTags);

  // Library and links content.
  const autores = lookup(words.contentAuthors);
  const contenidos: Row[] = [];
  const archivos: Row[] = [];
  words.noteTitles.forEach((titulo, i) => {
    const id = i + 1;
    const glosario = titulo.startsWith('Glosario') ? 1 : /PDF|Planilla/.test(titulo) ? 2 : 0;
    const video = titulo.startsWith('Video');
    const fecha = dayText(300 + i * 17 + rng.int(0, 10));
    const group = glosario === 2 ? 100 + id : null;
    if (group !== null) {
      for (let f = 1; f <= rng.int(1, 2); f++) {
        archivos.push({
          id: archivos.length + 1,
          id_nota: group,
          archivo: `nota-${id}-${f}.pdf`,
          titulo: `${titulo} (parte ${f})`,
          fecha_subida: `${fecha} 10:00:00`,
          updated_at: `${fecha}T10:00:00Z`,
        });
      }
    }
    contenidos.push({
      id_tbl: id,
      titulo,
      nota: rng.sample(words.theoryPhrases, 2).join(' '),
      fecha,
      glosario,
      id_fuente: rng.int(1, autores.length),
      link: video ? `https://videos.example.org/biblioteca/${id}` : '',
      id_archivonotas: group,
      esvideo: video ? 1 : 0,
      adicional: rng.chance(0.3) ? 'Material complementario' : '',
      fecha_subida: i === 2 ? null : `${fecha} 09:30:00`,
      updated_at: `${fecha}T09:30:00Z`,
      leido: 0,
    });
  });
  const topicos: Row[] = [];
  const topicoLinks: Row[] = [];
  words.linkTopics.forEach(([titulo, descripcion], i) => {
    const id = i + 1;
    const fecha = dayText(400 + i * 23);
    topicos.push({
      id,
      titulo,
      descripcion,
      autor: rng.pick(words.contentAuthors),
      gratis: i % 2,
      modulo: i < 2 ? 'musica' : 'formacion',
      updated_at: `${fecha}T12:00:00Z`,
      leido: 0,
    });
    for (let k = 1; k <= rng.int(2, 3); k++) {
      topicoLinks.push({
        id_tbl: topicoLinks.length + 1,
        id_tbltitulos: id,
        titulo: `${titulo}: parte ${k}`,
        descripcion: rng.pick(words.theoryPhrases),
        link: `https://videos.example.org/enlaces/${id}/${k}`,
        updated_at: `${fecha}T12:00:00Z`,
      });
    }
  });

  return {
    kir_temas: temas,
    kir_temasejercicios_esp: links,
    kir_ejercicios_esp: ejercicios,
    kir_interpretes: interpretes,
    kir_idiomas: idiomas,
    kir_lineas1: lineas1,
    kir_lineas2: lineas2,
    kir_procedencias: procedencias,
    kir_tipoclases: tipoclases,
    kir_favoritos: favoritos,
    kir_busqueda: busqueda,
    kir_clases: clases,
    kir_temasclases: temasclases,
    teo_teoria_esp: teorias,
    teo_palabras_esp: palabras,
    teo_teoria_palabras_esp: teoriaPalabras,
    teo_tiposejercicios_esp: tipos,
    teo_teoria_tipos_esp: teoriaTipos,
    teo_contenidos_esp: contenidos,
    kir_archivonotas: archivos,
    kir_autores_local: autores,
    kir_titulos_esp: topicos,
    kir_videostitulos_esp: topicoLinks,
  };
}
