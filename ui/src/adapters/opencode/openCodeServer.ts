// Starting "opencode serve" as a harness session's child on a free loopback
// port, and reading its address (and a v2 server's password) from its output.
import { startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { freeHarnessPort } from "../../harness/client";
import { listeningAddress, serverPassword, type OpenCodeGeneration } from "./openCodeClient";
import { sleep } from "../../lib/sleep";

export const SERVER_START_TIMEOUT_MS = 30_000;
/** How often the server is started, on a fresh port each time, when its port was taken before it listened. */
const SERVER_PORT_ATTEMPTS = 3;
// What the server prints when it cannot listen on its port.
const LISTEN_FAILED = "ServeError";

interface ServerStart {
  sessionId: string;
  command: string;
  cwd: string;
  generation: OpenCodeGeneration;
  onExit: (code: number | null) => void;
  timeoutMessage: string;
}

type Started = { url: string; password?: string; proc: ToolProcess };

class PortTaken extends Error {}

export async function startOpenCodeServer(o: ServerStart): Promise<Started> {
  // The port is free when it is found, but another program may bind it
  // before the server (which takes a moment to boot) does.
  for (let attempt = 1; ; attempt++) {
    try {
      return await startOnPort(o, await freeHarnessPort());
    } catch (error) {
      if (!(error instanceof PortTaken) || attempt >= SERVER_PORT_ATTEMPTS) throw error;
    }
  }
}

async function startOnPort(o: ServerStart, port: number): Promise<Started> {
  let url: string | undefined;
  let password: string | undefined;
  let exitCode: number | null | undefined;
  let listenFailed = false;
  const read = (line: string) => {
    url ??= listeningAddress(line);
    password ??= serverPassword(line);
    if (line.includes(LISTEN_FAILED)) listenFailed = true;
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
      const message = `OpenCode server exited before startup completed (code: ${exitCode}).`;
      throw listenFailed ? new PortTaken(message) : new Error(message);
    }
    if (Date.now() - started > SERVER_START_TIMEOUT_MS) {
      await stopToolProcess(proc);
      throw new Error(o.timeoutMessage);
    }
    await sleep(50);
  }
  return { url, password, proc };
}
