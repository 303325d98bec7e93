// Table and column names are written into statement text, so they must come from the program's
// own constants. As a second line of defence every name is checked to be a plain identifier
// before it reaches a statement: a caller can never splice outside text into SQL through it.

const PLAIN_IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;

export function isPlainIdentifier(name: unknown): name is string {
  return typeof name === 'string' && PLAIN_IDENTIFIER.test(name);
}

/** Throws unless `name` is a plain identifier (letters, digits and "_", not starting with a digit). */
export function assertIdentifier(name: unknown, what: string): asserts name is string {
  if (!isPlainIdentifier(name)) {
    throw new Error(`${what} no válido: ${JSON.stringify(name)}`);
  }
}

/**
 * Throws unless `definition` is a column clause for `column`: it starts with that name (any
 * letter case) and holds no statement separator or comment, so it cannot end the ALTER TABLE
 * it is written into and start another statement.
 */
export function assertColumnDefinition(column: string, definition: unknown): asserts definition is string {
  if (typeof definition !== 'string') {
    throw new Error(`definición de columna no válida: ${JSON.stringify(definition)}`);
  }
  const first = /^\s*([A-Za-z_][A-Za-z0-9_]*)(\s|$)/.exec(definition);
  const unsafe = /;|--|\/\*|\0/.test(definition);
  if (!first || first[1].toLowerCase() !== column.toLowerCase() || unsafe) {
    throw new Error(`definición de columna no válida para ${column}: ${JSON.stringify(definition)}`);
  }
}
