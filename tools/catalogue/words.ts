// Spanish vocabulary for the sample catalogue. Some entries carry apostrophes, accents, "ñ",
// inverted marks and question marks on purpose: they exercise quoting and file-name cleaning.

export const firstNames = [
  'Lucía', 'Mateo', 'Valentina', 'Santiago', 'Camila', 'Joaquín', 'Martina', 'Tomás', 'Florencia', 'Agustín',
  'Sofía', 'Benjamín', 'Isabel', 'Julián', 'Renata', 'Emiliano', 'Paula', 'Nicolás', 'Ximena', 'Gonzalo',
  'Inés', 'Facundo', 'Carolina', 'Rodrigo', 'Milagros', 'Esteban', 'Rocío', 'Ignacio', 'Pilar', 'Marcelo',
  'Ana Belén', 'Germán', 'Lorena', 'Hernán', 'Soledad', 'Ramiro', 'Noelia', 'Álvaro', 'Mercedes', 'Ulises',
];

export const surnames = [
  'Fernández', 'Gómez', 'Rodríguez', 'Martínez', 'Peña', 'Sosa', 'Castaño', 'Ibáñez', 'Quiroga', 'Medina',
  'Acuña', 'Ortiz', 'Salvatierra', 'Ruiz', 'Benítez', 'Montero', 'Cáceres', 'Villalba', 'Zúñiga', 'Herrera',
  'Navarro', 'Arce', 'Toledo', 'Mansilla', 'Echeverría', 'Paz', "O'Connor", 'Lozano', 'Bustos', 'Carrizo',
  'Luján', 'Olmedo', 'Saavedra', 'Ferreyra', 'Molina', 'Roldán', 'Vidal', 'Aguirre', 'Funes', 'Guzmán',
];

export const bandPrefixes = ['Los', 'Las', 'Orquesta', 'Trío', 'Cuarteto', 'Ensamble', 'Coro', 'Banda'];

export const bandNames = [
  'Hermanos del Sur', 'Voces del Litoral', 'Cuerdas Andinas', 'del Viento', 'Raíces', 'Tamboriles', 'Luna Llena',
  'Cantores del Alba', 'Sol de Enero', 'Guitarras del Plata', 'Caminantes', 'Aguas Claras', 'Pampa Sonora',
  'Brisa Marina', 'Mil Colores', 'Semilla', 'Fuego Lento', 'Horizonte', 'Tierra Adentro', 'Ronda Azul',
];

export const titleNouns = [
  'luna', 'mar', 'río', 'viento', 'camino', 'corazón', 'fuego', 'agua', 'tierra', 'cielo', 'montaña', 'sol',
  'estrella', 'jardín', 'puerto', 'silencio', 'alegría', 'nostalgia', 'ternura', 'abrazo', 'danza', 'ronda',
  'canción', 'sueño', 'alba', 'tarde', 'noche', 'primavera', 'otoño', 'lluvia', 'semilla', 'raíz', 'nube',
  'flor', 'pájaro', 'orilla', 'sendero', 'fiesta', 'carnaval', 'mañana', 'encuentro', 'despedida', 'esperanza',
  'milonga', 'zamba', 'chacarera', 'bolero', 'vals', 'cumbia', 'samba', 'son', 'huella', 'copla', 'baguala',
];

/** Adjectives with one form for both genders, so "{noun} {adjective}" always agrees. */
export const titleAdjectives = [
  'azul', 'libre', 'salvaje', 'suave', 'breve', 'feliz', 'triste', 'alegre', 'dulce', 'verde', 'gris',
  'celeste', 'joven', 'sutil', 'grande', 'fugaz', 'lunar', 'solar', 'natal', 'final',
];

export const titlePlaces = [
  'Buenos Aires', 'Montevideo', 'Córdoba', 'Salta', 'Valparaíso', 'Cartagena', 'Sevilla', 'La Habana',
  'Cuzco', 'Oaxaca', 'Asunción', 'Mendoza', 'Tucumán', 'Bahía', 'Granada', 'Rosario',
];

/** Finished titles, mixed in with the composed ones. */
export const fixedTitles = [
  "Pa' bailar contigo", "Pa' la vida", '¿Dónde estás, corazón?', "L'hymne à l'amour", 'Niña de mis ojos',
  '¿Quién será?', 'Año nuevo', 'Mañanitas de abril', "Mi'jita linda", 'El día que me quieras', 'Piel canela',
  'Te quiero, dijiste', 'Alfonsina y el mar', 'Gracias a la vida', 'Cielito lindo', 'Canción del niño "Pepe"',
  'Volver a empezar', 'Caminito de la sierra', 'Rumba del 50%', 'Despacito al amanecer',
];

/** Exercise name heads with their grammatical gender, so the tails below agree with them. */
export const exerciseHeads: Array<[string, 'f' | 'm']> = [
  ['Caminata', 'f'], ['Ronda', 'f'], ['Danza', 'f'], ['Juego', 'm'], ['Encuentro', 'm'], ['Extensión', 'f'],
  ['Fluidez', 'f'], ['Sincronización', 'f'], ['Saludo', 'm'], ['Abrazo', 'm'], ['Contacto', 'm'],
  ['Movimiento', 'm'], ['Balanceo', 'm'], ['Giro', 'm'], ['Salto', 'm'], ['Mecimiento', 'm'],
  ['Respiración', 'f'], ['Expresión', 'f'],
];

/** Tails: one text for both genders, or the feminine and masculine forms. */
export const exerciseTails: Array<string | [string, string]> = [
  'de la alegría', 'en pareja', 'en grupo', 'con los ojos cerrados', ['rítmica', 'rítmico'], ['melódica', 'melódico'],
  ['lenta', 'lento'], 'con ritmo', 'de integración', 'del agua', 'del fuego', 'de la tierra', 'del aire', 'de manos',
  'de miradas', 'en círculo', 'de activación', 'de contención', 'libre', 'en tríos', 'con impulso', 'de segmentos',
  'con entrega', 'de la semilla', 'de la ola', 'sin rumbo', 'en espejo', 'de la confianza', 'con pausa', 'final',
];

export const exerciseTypes: Array<[string, string]> = [
  ['Caminatas', 'Desplazamientos con distintos ritmos y actitudes.'],
  ['Rondas', 'Ejercicios en círculo para todo el grupo.'],
  ['Danzas en pareja', 'Propuestas de encuentro entre dos personas.'],
  ['Danzas individuales', 'Expresión propia dentro del grupo.'],
  ['Ejercicios de contacto', 'Trabajo con el tacto y la cercanía.'],
  ['Relajación', 'Momentos de calma y regresión.'],
  ['Activación', 'Propuestas de energía y juego.'],
  ['Cierre', 'Ejercicios para terminar la sesión.'],
];

export const languages = ['Español', 'Portugués', 'Inglés', 'Francés', 'Italiano', 'Instrumental', 'Quechua', 'Catalán'];

export const lines1 = ['Ritmo', 'Melodía', 'Armonía', 'Percusión', 'Voz'];

export const lines2 = ['Suave', 'Moderada', 'Intensa', 'Euforizante', 'Introspectiva', 'Festiva', 'Romántica', 'Ceremonial'];

export const collectionNames = [
  'Colección Base', 'Música del Mundo', 'Ritmos Latinos', 'Clásicos para Danzar', 'Relajación Profunda',
  'Serie Brasil', 'Folclore Argentino', 'Encuentros 2019', "Selección de l'Atelier", 'Percusiones',
  'Boleros y Valses', 'Voces Femeninas', 'Jazz Suave', 'Cantos Antiguos', 'Serie Andina', 'Nuevas Grabaciones',
  'Archivo Histórico', 'Tango Nuevo', 'Mediterráneo', 'Caribe',
];

export const fileInfos = [
  'Versión instrumental', 'Grabación en vivo', 'Remasterizado 2015', 'Edición radial', 'Versión extendida',
  'MP3 192 kbps', 'AAC 256 kbps', 'Toma alternativa', 'Copia del vinilo original', 'Fragmento del álbum 1998',
];

export const subjectiveTraits = ['Alegre', 'Nostálgica', 'Serena', 'Envolvente', 'Vibrante', 'Melancólica', 'Luminosa', 'Profunda'];

export const generativeWords = [
  'alegría', 'vínculo', 'ternura', 'fluidez', 'confianza', 'entrega', 'ritmo', 'presencia', 'raíz', 'impulso',
  'calma', 'juego', 'abrazo', 'mirada', 'contacto', 'armonía', 'gratitud', 'identidad', 'placer', 'liviandad',
  'fuerza', 'suavidad', 'sostén', 'apertura', 'silencio', 'celebración', 'renacer', 'intimidad', 'comunidad',
  'coraje', 'escucha', 'cuidado', 'libertad', 'asombro', 'equilibrio', 'pertenencia', 'entusiasmo', 'reposo',
  'expansión', 'encuentro', 'sensibilidad', 'vitalidad', 'paciencia', 'empatía', 'goce', 'serenidad', 'deseo',
  'memoria', 'ofrenda', 'plenitud',
];

export const wordQualifiers = ['compartida', 'profunda', 'del grupo', 'interior', 'en movimiento', 'con otros'];

export const theoryPhrases = [
  'Se invita al grupo a moverse sin prisa, atendiendo a la respiración.',
  'Cada participante busca su propio ritmo dentro de la música.',
  'El facilitador muestra el movimiento una vez y luego acompaña.',
  'Se propone mantener la mirada suave y el cuerpo disponible.',
  'La música sostiene la propuesta: no hace falta hablar.',
  'Favorece la integración del grupo y la confianza mutua.',
  'Permite soltar tensiones acumuladas en hombros y cuello.',
  'Conviene ubicarlo después de una propuesta de activación.',
  'Observar si alguien se queda al margen y ofrecerle la mano.',
  'El movimiento nace del pecho y se extiende hacia los brazos.',
  "Se trabaja la noción de \"estar con\" el otro, sin invadir.",
  'Cuidar que el ritmo no se vuelva competitivo.',
  'Puede repetirse al final de la sesión como cierre.',
  'Es una propuesta de baja intensidad, apta para grupos nuevos.',
  'Conecta con la alegría de moverse en compañía.',
];

export const instructions = [
  'Caminamos por la sala sintiendo el piso.',
  'Formamos una ronda y nos tomamos de las manos.',
  'Buscamos una pareja con la mirada.',
  'Nos movemos como si fuéramos agua.',
  'Dejamos que la música nos lleve.',
  'Cerramos los ojos y respiramos juntos.',
  'Saludamos a cada persona que encontramos.',
  "Bailamos \"como nadie nos mira\".",
  'Volvemos a la ronda para cerrar.',
];

export const sessionObjectives = [
  'Integrar a las personas nuevas del grupo.',
  'Trabajar la confianza y el contacto.',
  'Recuperar la alegría después de las vacaciones.',
  'Explorar la fluidez y la suavidad.',
  'Cerrar el ciclo del año con celebración.',
  'Sesión de prueba con música nueva.',
  'Profundizar en la escucha del otro.',
];

export const sessionResults = ['', '', 'Buena respuesta del grupo.', 'Faltó tiempo para el cierre.', 'Muy buena energía.'];

export const sessionGroups = [
  'Grupo regular martes', 'Grupo de iniciación', 'Taller intensivo', 'Grupo avanzado jueves', 'Adultos mayores',
  'Grupo de los sábados', 'Escuela de formación', 'Niños y familias', 'Empresa: equipo de ventas', 'Retiro de verano',
  'Grupo online', 'Grupo de Montevideo',
];

export const sessionThemes = [
  'La alegría de vivir', 'Contacto y vínculo', 'El fluir', 'Renovación', 'La identidad', 'El juego',
  'La ternura', 'Los cuatro elementos', 'Raíces', 'El encuentro', 'La confianza', 'Celebrar la vida',
  'El silencio', 'La fuerza interior', 'Cuidar y ser cuidado',
];

export const quickSearchTags = [
  'Relajación', 'Alegría', 'Ronda', 'Pareja', 'Samba', 'Tango', 'Bolero', 'Caminata', 'Clásica', 'Percusión',
  'Infantil', 'Cierre',
];

export const contentAuthors = ['Equipo pedagógico', 'Marta Quiroga', 'Julián Acuña', "Claire D'Amico", 'Comisión de música'];

export const noteTitles = [
  'Cómo preparar una sesión', 'La música en la primera clase', 'Notas sobre la ronda inicial',
  'Glosario: consigna', 'Glosario: regresión', 'Glosario: vivencia', 'Guía de rondas (PDF)',
  'Planilla de seguimiento', 'Entrevista sobre el grupo', 'Video: el saludo',
];

export const linkTopics: Array<[string, string]> = [
  ['Música para empezar', 'Selecciones recomendadas para la primera sesión.'],
  ['Talleres grabados', 'Grabaciones de talleres abiertos.'],
  ['Entrevistas', 'Conversaciones con facilitadores de distintos países.'],
  ['Material para grupos nuevos', 'Textos breves y videos introductorios.'],
];
