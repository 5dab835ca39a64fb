// The command line an agent runs to reach this program's app client: the
// program's own path, quoted for a shell, followed by " app". The path is
// asked once per run; a failure is asked again next time.

import { invoke } from "../bridge/core";

const PLAIN_PATH = /^\/[A-Za-z0-9._/:-]*$/;

/** A program path as a command line spells it. */
export function quoteProgramPath(path: string): string {
  if (path.startsWith("/")) return PLAIN_PATH.test(path) ? path : `'${path.replaceAll("'", "'\\''")}'`;
  if (/[\s"]/.test(path)) return `"${path.replaceAll('"', "")}"`;
  return path;
}

let line: Promise<string> | null = null;

/** "{program} app", for the instructions a turn carries. */
export function appCommandLine(): Promise<string> {
  line ??= invoke<string>("app_cli_path").then(
    (path) => `${quoteProgramPath(path)} app`,
    (error: unknown) => {
      line = null;
      throw error;
    },
  );
  return line;
}
