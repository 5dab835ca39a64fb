// Devin over ACP: sign-in from its own credentials file, restore or start a
// session, modes, turns and approvals.
import { execHarness, readTextFile, resolveHarness } from "../../harness/client";
import { errorMessage } from "../../harness/errors";
import type { TurnRequest } from "../../harness/types";
import { nativeModel } from "../../harness/adapterKit";
import { AcpAdapter, findSettingOption, type AcpLive, type AcpToolConfig } from "./acpAdapter";

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj | undefined => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : undefined);
const str = (v: unknown): string => (typeof v === "string" ? v : "");

const SIGN_IN_HINT = "Run `devin auth login` in a terminal, then retry.";
const signInish = (m: string) => /auth|credential|api key|log ?in|sign ?in/i.test(m);
const RESTORE_NOTICE = "Devin could not restore the previous conversation — starting a new session.";

export function devinMode(planning: boolean, runtimeMode: string): string {
  if (planning) return "plan";
  if (runtimeMode === "full-access") return "bypass";
  if (runtimeMode === "auto") return "smart";
  return "accept-edits";
}

// The API key from Devin's credentials file, read anew each start.
export function credentialKey(text: string): string | undefined {
  const m = /^\s*(?:windsurf_api_key|devin_api_key|api_key)\s*=\s*"([^"]*)"/m.exec(text);
  return m?.[1] || undefined;
}

let lastCredentialPath: string | undefined;

async function devinKey(cwd: string): Promise<string | undefined> {
  const candidates: string[] = [];
  if (lastCredentialPath) candidates.push(lastCredentialPath);
  try {
    const command = await resolveHarness("devin");
    const out = String((await execHarness(command, ["auth", "status"], cwd, "devin"))?.stdout ?? "");
    const direct = /Credentials path:\s*(\S.*)$/m.exec(out)?.[1] ?? /Credentials:\s*\n\s*File:\s*(\S.*)$/m.exec(out)?.[1];
    if (direct) candidates.push(direct.trim());
  } catch {
    /* the status run is only a hint */
  }
  const home = typeof process !== "undefined" ? process.env?.HOME : undefined;
  if (home) for (const rel of ["AppData/Roaming/devin/credentials.toml", ".local/share/devin/credentials.toml", ".config/devin/credentials.toml"]) candidates.push(`${home}/${rel}`);
  for (const path of candidates) {
    try {
      const key = credentialKey(await readTextFile(path));
      if (key) {
        lastCredentialPath = path;
        return key;
      }
    } catch {
      /* next candidate */
    }
  }
  return undefined;
}

function optionByKind(options: Obj[], kind: string): string | undefined {
  return str(options.find((o) => o.kind === kind)?.optionId) || undefined;
}

function firstOffered(options: Obj[], ids: string[]): string | undefined {
  const offered = options.map((o) => str(o.optionId));
  return ids.find((id) => offered.includes(id));
}

export function devinChooseOption(decision: "allow" | "deny", options: Obj[], automatic: boolean): string | undefined {
  if (!options.length) return undefined;
  if (decision === "deny") {
    return optionByKind(options, "reject_once") ?? optionByKind(options, "reject_always") ?? firstOffered(options, ["reject-once", "reject_once", "reject-always", "reject_always", "reject", "deny"]);
  }
  if (automatic) {
    return optionByKind(options, "allow_once") ?? optionByKind(options, "allow_always") ?? firstOffered(options, ["allow-once", "allow_once", "allow-always", "allow_always", "allow"]);
  }
  return optionByKind(options, "allow_once") ?? str(options.find((o) => !o.kind && ["allow_once", "allow-once"].includes(str(o.optionId)))?.optionId) ?? undefined;
}

let approvalCounter = 0;

function devinConfig(): AcpToolConfig {
  return {
    id: "devin",
    flavor: "devin",
    label: "Devin",
    canSteer: false,
    steerRefusal: "Devin does not support steering an in-flight turn",
    args: () => ["acp"],
    spawnOptions: (t) => ({ devinAskEdits: t.runtimeMode === "supervised" }),
    initializeTimeoutMs: 20_000,
    clientCapabilities: {
      fs: { readTextFile: false, writeTextFile: false },
      terminal: false,
      session: { configOptions: { boolean: {} } },
      _meta: { "cognition.ai/subagentSupport": true },
    },
    authenticate: async (client, init) => {
      const key = await devinKey("");
      if (!key) throw new Error(`Devin is not logged in. ${SIGN_IN_HINT}`);
      const methods = Array.isArray(init.authMethods) ? init.authMethods : [];
      const methodId = str(obj(methods[0])?.id) || "devin-browser";
      await client.request("authenticate", { methodId, _meta: { api_key: key } }, 20_000);
    },
    reopen: ["session/load"],
    openTimeoutMs: 45_000,
    reopenFailed: (error) => {
      const m = errorMessage(error);
      if (/session .*not found|no such session|unknown session/i.test(m)) return RESTORE_NOTICE;
      if (/timed out/i.test(m)) throw new Error("Devin timed out restoring the previous conversation. Send again to retry.");
      throw new Error(`Devin could not restore the previous conversation. ${m}`);
    },
    newSessionParams: (t) => ({ cwd: t.cwd, mcpServers: [] }),
    applySettings: async (live, turn) => {
      const a = devinAdapter;
      const model = nativeModel(turn.model, "devin");
      if (model && live.configOptions.some((o) => o.id === "model")) await a.setOption(live, "model", model, 20_000);
      for (const [key, value] of Object.entries(turn.modelSettings ?? {})) {
        if (typeof value !== "string" || key === "fast" || key === "antigravityAgent") continue;
        const option = findSettingOption(live.configOptions, key);
        if (option && live.configOptions.includes(option)) await a.setOption(live, option.id, value, 20_000);
      }
      const mode = devinMode(live.planning, live.runtimeMode);
      if (mode !== live.modeId) {
        await live.client.request("session/set_mode", { sessionId: live.acpSessionId, modeId: mode }, 20_000);
        live.modeId = mode;
      }
    },
    promptTimeoutMs: 30 * 60_000,
    exitText: "Devin session stopped",
    startError: (error, timedOut) => {
      const m = errorMessage(error);
      if (timedOut) return `Devin did not start. ${SIGN_IN_HINT}`;
      if (m.startsWith("Devin is not logged in.")) return m;
      return signInish(m) ? `${m}\n\n${SIGN_IN_HINT}` : `Devin did not start. ${m}`;
    },
    promptError: (m) => (/timed out/i.test(m) ? "Devin stopped responding before the turn finished." : signInish(m) ? `${m}\n\n${SIGN_IN_HINT}` : m),
    stderr: (line) => {
      console.debug("[orvex] devin stderr", line.replace(/(api[_-]?key\s*[=:]\s*)\S+/gi, "$1[redacted]").replace(/\b(sk|dv|cog)[-_][A-Za-z0-9_-]{12,}\b/g, "[redacted]"));
      return undefined;
    },
    autoPermission: (live, kind, _offered, options) => {
      if (!options.length) return undefined;
      if (live.planning) return devinChooseOption(["read", "search"].includes(kind) ? "allow" : "deny", options, false);
      if (live.runtimeMode === "full-access") return devinChooseOption("allow", options, true);
      return "ask";
    },
    chooseOption: devinChooseOption,
    permissionRequestId: () => `devin-${++approvalCounter}`,
    unknownRequestsAnswer: "method-not-found",
    stopOnFailure: true,
  };
}

class DevinAdapter extends AcpAdapter {
  protected override async afterPromptResult(live: AcpLive, _turn: TurnRequest, result: Obj | undefined): Promise<void> {
    const reason = str(result?.stopReason);
    if (reason === "cancelled" || live.cancelled) {
      live.cancelled = true;
      return;
    }
    if (reason && reason !== "end_turn") throw new Error(`Devin ended the turn (${reason}).`);
  }

  async compactContext(turn: TurnRequest): Promise<void> {
    await this.sendTurn({ ...turn, text: "/compact", attachments: [] });
  }
}

export const devinAdapter = new DevinAdapter(devinConfig());
