// The command line of our tools: "--name value" or "--name=value" options only, read with Node's
// own parser, its refusals told in the tools' words, each followed by the tool's usage line.
import { parseArgs } from 'node:util';

/** The values of the named options that the command line gives (an option not given is absent). */
export function readFlags<Name extends string>(
  argv: readonly string[],
  names: readonly Name[],
  usage: string,
): Partial<Record<Name, string>> {
  const options = Object.fromEntries(names.map((name) => [name, { type: 'string' as const }]));
  try {
    return parseArgs({ args: [...argv], options, strict: true, allowPositionals: false }).values as Partial<
      Record<Name, string>
    >;
  } catch (error) {
    const { code, message } = error as { code?: string; message: string };
    const flag = /'(-[^' ]+)/.exec(message)?.[1] ?? '';
    const text =
      code === 'ERR_PARSE_ARGS_UNKNOWN_OPTION'
        ? `opción desconocida: ${flag}`
        : code === 'ERR_PARSE_ARGS_INVALID_OPTION_VALUE'
          ? `falta el valor de ${flag}`
          : code === 'ERR_PARSE_ARGS_UNEXPECTED_POSITIONAL'
            ? `argumento inesperado: ${flag || message}`
            : message;
    throw new Error(`${text}\n${usage}`);
  }
}
