// A short-lived ACP child in the user's home folder that only asks its tool
// which models it offers; it is killed in every case.
import { invoke } from "../../bridge/core";
import { newUuid, startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { AcpClient } from "../lineClient";

export const PROBE_CLIENT_CAPABILITIES = { fs: { readTextFile: false, writeTextFile: false }, terminal: false };

export interface AcpProbe<T> {
  provider: string;
  prefix: string; // child id prefix, such as "orvex-grok-probe"
  args: string[];
  timeoutMs: number;
  timeoutText: string;
  exitText: string | ((code: number | null) => string);
  work: (client: AcpClient, home: string) => Promise<T>;
}

export async function runAcpProbe<T>(probe: AcpProbe<T>): Promise<T> {
  const sessionId = `${probe.prefix}-${newUuid()}`;
  const client = new AcpClient(
    sessionId,
    {
      onNotification: () => undefined,
      onRequest: (id, method) => void client.respondError(id, { code: -32601, message: `Method not found: ${method}` }).catch(() => undefined),
    },
    { label: probe.prefix },
  );
  const exitText = (code: number | null) => (typeof probe.exitText === "string" ? probe.exitText : probe.exitText(code));
  let proc: ToolProcess | undefined;
  let finished = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => {
      reject(new Error(probe.timeoutText));
      client.close(new Error(probe.timeoutText));
    }, probe.timeoutMs);
  });
  const work = async (): Promise<T> => {
    const home = await invoke<string>("home_dir");
    proc = await startToolProcess({
      sessionId,
      provider: probe.provider,
      args: probe.args,
      cwd: home,
      onLine: (line) => client.pushLine(line),
      onExit: (code) => client.close(new Error(exitText(code))),
    });
    if (finished) throw new Error(probe.timeoutText);
    return probe.work(client, home);
  };
  try {
    return await Promise.race([work(), timeout]);
  } finally {
    finished = true;
    clearTimeout(timer);
    client.close(new Error(exitText(null)));
    await stopToolProcess(proc);
  }
}
