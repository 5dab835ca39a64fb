// Starting "opencode serve" as a harness session's child on a free loopback
// port, and reading its address (and a v2 server's password) from its output.
import { startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { freeHarnessPort } from "../../harness/client";
import { listeningAddress, serverPassword, type OpenCodeGeneration } from "./openCodeClient";
import { sleep } from "../../lib/sleep";

export const SERVER_START_TIMEOUT_MS = 30_000;

export async function startOpenCodeServer(o: {
  sessionId: string;
  command: string;
  cwd: string;
  generation: OpenCodeGeneration;
  onExit: (code: number | null) => void;
  timeoutMessage: string;
}): Promise<{ url: string; password?: string; proc: ToolProcess }> {
  const port = await freeHarnessPort();
  let url: string | undefined;
  let password: string | undefined;
  let exitCode: number | null | undefined;
  const read = (line: string) => {
    url ??= listeningAddress(line);
    password ??= serverPassword(line);
  };
  const proc = await startToolProcess({
    sessionId: o.sessionId,
    provider: "opencode",
    command: o.command,
    args: ["serve", "--hostname=127.0.0.1", `--port=${port}`],
    cwd: o.cwd,
    onLine: read,
    onStderr: read,
    onExit: (code) => {
      exitCode = code;
      o.onExit(code);
    },
  });
  const started = Date.now();
  while (!(url && (o.generation === "v1" || password))) {
    if (exitCode !== undefined) {
      await stopToolProcess(proc);
      throw new Error(`OpenCode server exited before startup completed (code: ${exitCode}).`);
    }
    if (Date.now() - started > SERVER_START_TIMEOUT_MS) {
      await stopToolProcess(proc);
      throw new Error(o.timeoutMessage);
    }
    await sleep(50);
  }
  return { url, password, proc };
}
