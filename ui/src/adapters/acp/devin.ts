// Devin over ACP: sign-in from its own credentials file, restore or start a
// session, modes, turns and approvals.
import { execHarness, readTextFile, resolveHarness } from "../../harness/client";
import { errorMessage } from "../../harness/errors";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import type { SlashCommand } from "../pi/piAdapter";
import { nativeModel, sameFolder } from "../../harness/adapterKit";
import { registerModelCatalog } from "../../harness/modelRegistry";
import { isGenericToolWord } from "../../transcript/toolTitles";
import { AcpAdapter, findSettingOption, readConfigOptions, type AcpLive, type AcpToolConfig, type ConfigOption } from "./acpAdapter";
import { translateAcpUpdate } from "./acpPresentation";
import { runAcpProbe } from "./acpProbe";
import { DevinSubagentTranslator } from "./devinSubagents";
import { chooseDevinModel, devinCatalogEntries, devinModelFamilies, familyOwnsEffort, nearestEffort, type DevinFamily } from "./devinModels";
import { obj, str, type Obj } from "../../harness/pick";
import { withTextRuns } from "../textRuns";
import { DevinTextGenerator } from "./devinText";
import type { AcpClient } from "../lineClient";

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

const DEVIN_BROWSER_SIGN_IN_MS = 5 * 60_000;

/** Signs a Devin child in with the stored key, or through the browser when allowed. */
export async function devinAuthenticate(client: AcpClient, init: Obj, { allowBrowser }: { allowBrowser: boolean }): Promise<void> {
  const key = await devinKey("");
  if (!key && !allowBrowser) throw new Error(`Devin is not logged in. ${SIGN_IN_HINT}`);
  const methods = Array.isArray(init.authMethods) ? init.authMethods : [];
  const methodId = str(obj(methods[0])?.id) || "devin-browser";
  // Without a key the tool signs in through the browser, which takes a person.
  if (!key) await client.request("authenticate", { methodId }, DEVIN_BROWSER_SIGN_IN_MS);
  else await client.request("authenticate", { methodId, _meta: { api_key: key } }, 20_000);
}

export const DEVIN_CLIENT_CAPABILITIES = {
  fs: { readTextFile: false, writeTextFile: false },
  terminal: false,
  session: { configOptions: { boolean: {} } },
  _meta: { "cognition.ai/subagentSupport": true },
};

function devinConfig(): AcpToolConfig {
  return {
    id: "devin",
    flavor: "devin",
    label: "Devin",
    canSteer: false,
    steerRefusal: "Devin does not support steering an in-flight turn",
    args: () => ["acp"],
    spawnOptions: (t) => ({ devinAskEdits: t.runtimeMode === "supervised" }),
    // Edit approvals are a start flag: a change of it needs a new process.
    reuse: (live, t) => sameFolder(live.cwd, t.cwd) && live.askEdits === (t.runtimeMode === "supervised"),
    initializeTimeoutMs: 20_000,
    clientCapabilities: DEVIN_CLIENT_CAPABILITIES,
    authenticate: devinAuthenticate,
    reopen: ["session/load"],
    openTimeoutMs: 45_000,
    reopenFailed: (error) => {
      const m = errorMessage(error);
      if (/session .*not found|no such session|unknown session/i.test(m)) return RESTORE_NOTICE;
      if (/timed out/i.test(m)) throw new Error("Devin timed out restoring the previous conversation. Send again to retry.");
      throw new Error(`Devin could not restore the previous conversation. ${m}`);
    },
    newSessionParams: (t) => ({ cwd: t.cwd, mcpServers: [] }),
    applySettings: (live, turn) => devinAdapter.applyDevinSettings(live, turn),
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
    permissionsNeedPrompt: true,
    permissionRequestId: () => `devin-${++approvalCounter}`,
    unknownRequestsAnswer: "method-not-found",
    stopOnFailure: true,
  };
}

const TITLE_WAIT_MS = 90_000;
const TITLE_LIMIT = 50;
const FAMILY_SETTINGS = new Set(["fast", "fastmode", "fast_mode", "lead", "sidekick", "antigravityAgent", "agent", "variant"]);
const EFFORT_SETTINGS = new Set(["effort", "reasoning", "reasoningeffort"]);

// A title Devin reports for its session, or nothing for a placeholder.
export function devinSessionTitle(title: unknown): string | undefined {
  const t = str(title).trim();
  if (!t || t.endsWith("...") || t.endsWith("…") || t.startsWith("functions.") || /[{}]/.test(t)) return undefined;
  return t.slice(0, TITLE_LIMIT).trim();
}

const missingModelNotice = (value: string) =>
  `Devin no longer offers the model "${value}"; using its current model. Pick another model to change it.`;

interface KnownTool {
  title?: string;
  kind?: string;
  preview?: unknown;
}

const NAMESPACED_COMMANDS = new Set(["plan", "compact", "add-to-folder"]);

// Devin's reported commands, each name once, its skills left out.
export function devinCommands(list: unknown): SlashCommand[] {
  const out: SlashCommand[] = [];
  for (const raw of Array.isArray(list) ? list : []) {
    const c = obj(raw);
    const name = str(c?.name).trim();
    if (!c || !name || out.some((x) => x.name === name)) continue;
    const meta = obj(c._meta);
    const origin = str(c.category ?? meta?.category ?? meta?.["cognition.ai/category"]);
    if (origin === "Skills") continue;
    const command: SlashCommand = { name, invocation: NAMESPACED_COMMANDS.has(name) ? `devin:${name}` : name, source: "devin" };
    if (str(c.description)) command.description = str(c.description);
    if (origin) command.origin = origin;
    const hint = str(obj(c.input)?.hint ?? c.inputHint);
    if (hint) command.inputHint = hint;
    out.push(command);
  }
  return out;
}

const PROBE_MS = 60_000;
const PROBE_SETTINGS_MS = 20_000;

function thoughtLevels(options: ConfigOption[]): { value: string; label: string }[] {
  return options.find((o) => o.category === "thought_level")?.choices ?? [];
}

class DevinAdapter extends AcpAdapter {
  private probe?: Promise<void>;
  private subagents = new WeakMap<AcpLive, DevinSubagentTranslator>();
  private commandLists = new Map<string, SlashCommand[]>();
  private commandListeners = new Map<string, Set<(list: SlashCommand[]) => void>>();
  readonly commands = {
    discover: async (chatId: string, _cwd?: string): Promise<SlashCommand[]> => this.commandLists.get(chatId) ?? [],
    subscribe: (chatId: string, _cwd: string, listener: (list: SlashCommand[]) => void): (() => void) => {
      const set = this.commandListeners.get(chatId) ?? new Set();
      this.commandListeners.set(chatId, set);
      set.add(listener);
      return () => set.delete(listener);
    },
    rawSlashCommands: false,
  };

  private commandsArrived(session: string, list: SlashCommand[]): void {
    this.commandLists.set(session, list);
    for (const l of [...(this.commandListeners.get(session) ?? [])]) l(list);
  }

  private tools = new Map<string, Map<string, KnownTool>>();
  private families = new Map<string, DevinFamily[]>();
  private noticed = new Map<string, Set<string>>();
  private titles = new Map<string, string>();
  private titleWaiters = new Map<string, ((title: string | undefined) => void)[]>();

  // Tool calls are remembered so that an approval about one can name it.
  override emit(live: AcpLive, events: HarnessEvent[]): void {
    for (const e of events) {
      if ((e.type !== "tool.updated" && e.type !== "tool.started") || typeof e.callId !== "string") continue;
      const known = this.tools.get(live.sessionId) ?? new Map<string, KnownTool>();
      this.tools.set(live.sessionId, known);
      const old = known.get(e.callId) ?? {};
      const title = str(e.title);
      const kind = str(e.kind);
      known.set(e.callId, {
        title: title && !isGenericToolWord(title) ? title : old.title,
        kind: kind && kind !== "other" ? kind : old.kind,
        preview: e.preview ?? old.preview,
      });
      if (known.size > 512) known.delete(known.keys().next().value as string);
    }
    super.emit(live, events);
  }

  protected override describePermission(live: AcpLive, ev: HarnessEvent | undefined, call: Obj, params: Obj) {
    const callId = str(ev?.callId ?? call.toolCallId ?? call.tool_call_id) || undefined;
    const known = callId ? this.tools.get(live.sessionId)?.get(callId) : undefined;
    const editable = str(obj(call._meta)?.["cognition.ai/editableCommand"] ?? obj(params._meta)?.["cognition.ai/editableCommand"]);
    const title = str(call.title) || known?.title || (editable ? `Run ${editable}` : "") || "Permission";
    const kind = str(call.kind) || known?.kind || (editable ? "execute" : "") || str(ev?.kind) || "other";
    const preview = ev?.preview ?? known?.preview;
    return { title, kind, ...(callId ? { callId } : {}), ...(preview ? { preview } : {}) };
  }

  protected override sessionOpened(live: AcpLive, _result: Obj | undefined): void {
    this.readFamilies(live);
  }

  // The model option's choices as families, published as Devin's catalogue.
  private readFamilies(live: AcpLive): void {
    const model = live.configOptions.find((o) => o.id === "model");
    if (!model?.choices?.length) return;
    const families = devinModelFamilies(model.choices, str(model.currentValue) || undefined);
    this.families.set(live.sessionId, families);
    const entries = devinCatalogEntries(families, thoughtLevels(live.configOptions));
    if (entries.length) registerModelCatalog("devin", entries, entries[0].id);
  }

  familiesOf(session: string): DevinFamily[] {
    return this.families.get(session) ?? [];
  }

  async applyDevinSettings(live: AcpLive, turn: TurnRequest): Promise<void> {
    const families = this.familiesOf(live.sessionId);
    const settings = turn.modelSettings ?? {};
    const key = nativeModel(turn.model, "devin");
    if (key) {
      const value = families.length ? chooseDevinModel(families, key, settings) : key;
      const option = live.configOptions.find((o) => o.id === "model");
      const offered = !families.length || !!option?.choices?.some((c) => c.value === value);
      if (offered) {
        if (option) await this.setOption(live, "model", value, 20_000);
      } else {
        const seen = this.noticed.get(live.sessionId) ?? new Set<string>();
        this.noticed.set(live.sessionId, seen);
        if (!seen.has(value)) {
          seen.add(value);
          live.sink({ type: "status", text: missingModelNotice(value) });
        }
      }
    }
    const ownEffort = !!key && familyOwnsEffort(families, key);
    for (const [name, raw] of Object.entries(settings)) {
      const lower = name.toLowerCase();
      if (typeof raw !== "string" || FAMILY_SETTINGS.has(name) || FAMILY_SETTINGS.has(lower)) continue;
      const effort = EFFORT_SETTINGS.has(lower);
      if (effort && ownEffort) continue;
      const option = findSettingOption(live.configOptions, name);
      if (!option) continue;
      const value = effort ? effortValue(option, raw) : raw;
      if (value !== undefined) await this.setOption(live, option.id, value, 20_000);
    }
    const mode = devinMode(live.planning, live.runtimeMode);
    if (mode !== live.modeId) {
      await live.client.request("session/set_mode", { sessionId: live.acpSessionId, modeId: mode }, 20_000);
      live.modeId = mode;
    }
  }

  protected override onNotification(live: AcpLive, method: string, params: unknown): void {
    const p = obj(params) ?? {};
    const update = obj(p.update) ?? p;
    const kind = str(update.sessionUpdate ?? update.session_update);
    if (method === "session/update" && kind === "session_info_update") {
      const title = devinSessionTitle(update.title ?? obj(update.info)?.title);
      if (title) this.titleArrived(live.sessionId, title);
      return;
    }
    if (method === "session/update" && kind === "available_commands_update") {
      this.commandsArrived(live.sessionId, devinCommands(update.availableCommands ?? update.available_commands));
      return;
    }
    if (method === "session/update" && (kind === "config_option_update" || kind === "config_options_update")) {
      this.readConfig(live, update);
      this.readFamilies(live);
      return;
    }
    if (method === "session/update" && kind === "current_mode_update") {
      const mode = str(update.currentModeId ?? update.modeId);
      if (mode) live.modeId = mode;
      return;
    }
    if (method === "session/update") {
      if (live.loading || live.muteUpdates) return;
      const translator = this.subagents.get(live) ?? new DevinSubagentTranslator();
      this.subagents.set(live, translator);
      const prepared = translator.prepare(p);
      const events = translator.finish(translateAcpUpdate(prepared.params, "devin"));
      this.emit(live, [...prepared.events, ...live.router.route(prepared.params, events)]);
      return;
    }
    super.onNotification(live, method, params);
  }

  private titleArrived(session: string, title: string): void {
    this.titles.set(session, title);
    const waiters = this.titleWaiters.get(session) ?? [];
    this.titleWaiters.delete(session);
    for (const w of waiters) w(title);
  }

  // The session's title once Devin reports one; nothing after 90 s.
  waitForSessionTitle(session: string, timeoutMs = TITLE_WAIT_MS): Promise<string | undefined> {
    const known = this.titles.get(session);
    if (known) return Promise.resolve(known);
    return new Promise((resolve) => {
      const list = this.titleWaiters.get(session) ?? [];
      const timer = setTimeout(() => {
        const rest = (this.titleWaiters.get(session) ?? []).filter((w) => w !== done);
        if (rest.length) this.titleWaiters.set(session, rest);
        else this.titleWaiters.delete(session);
        resolve(undefined);
      }, timeoutMs);
      const done = (title: string | undefined) => {
        clearTimeout(timer);
        resolve(title);
      };
      list.push(done);
      this.titleWaiters.set(session, list);
    });
  }

  async generateTitle(request: unknown): Promise<{ title: string } | null> {
    const session = str(obj(request)?.sessionId);
    if (!session) return null;
    const title = await this.waitForSessionTitle(session);
    return title ? { title } : null;
  }

  // Asks a short-lived Devin which models it offers and, model by model,
  // which efforts each allows; one probe at a time is shared.
  refreshCatalog(): Promise<void> {
    this.probe ??= this.runProbe().finally(() => (this.probe = undefined));
    return this.probe;
  }

  private async runProbe(): Promise<void> {
    try {
      const entries = await this.probeModels();
      if (entries.length) registerModelCatalog("devin", entries, entries[0].id);
    } catch (error) {
      console.warn("[orvex] devin catalog probe", errorMessage(error));
    }
  }

  private probeModels() {
    const cfg = this.config;
    return runAcpProbe({
      provider: "devin",
      prefix: "orvex-devin-probe",
      args: ["acp"],
      timeoutMs: PROBE_MS,
      timeoutText: "Devin model discovery timed out",
      exitText: "Devin catalog probe exited",
      work: async (client, home) => {
        const init = obj(
          await client.request("initialize", { protocolVersion: 1, clientCapabilities: cfg.clientCapabilities, clientInfo: { name: "orvex", version: "0.1.0" } }, cfg.initializeTimeoutMs),
        ) ?? {};
        await cfg.authenticate!(client, init, { allowBrowser: false });
        const opened = obj(await client.request("session/new", { cwd: home, mcpServers: [] }, 30_000)) ?? {};
        const sessionId = str(opened.sessionId ?? opened.session_id ?? opened.id);
        if (!sessionId) throw new Error("Devin did not return a session id");
        const options = readConfigOptions(opened) ?? [];
        const model = options.find((o) => o.id === "model");
        const choices = model?.choices ?? [];
        const perModel = new Map<string, { value: string; label: string }[]>();
        const deadline = Date.now() + PROBE_SETTINGS_MS;
        for (const choice of choices) {
          if (choice.value.startsWith("fusion-")) continue;
          const left = deadline - Date.now();
          if (left <= 0) break;
          try {
            const reply = obj(await client.request("session/set_config_option", { sessionId, configId: "model", value: choice.value }, Math.min(5_000, left)));
            const levels = thoughtLevels(readConfigOptions(reply) ?? []);
            if (levels.length) perModel.set(choice.value, levels);
          } catch (error) {
            if (/timed out/i.test(errorMessage(error))) break;
          }
        }
        try {
          await client.request("session/delete", { sessionId }, 30_000);
        } catch {
          /* the child is stopped anyway */
        }
        const families = devinModelFamilies(choices, str(model?.currentValue) || undefined);
        return devinCatalogEntries(families, thoughtLevels(options), perModel);
      },
    });
  }

  override async stopSession(session: string): Promise<void> {
    this.tools.delete(session);
    await super.stopSession(session);
  }

  override async forgetSession(session: string): Promise<void> {
    this.commandLists.delete(session);
    this.titles.delete(session);
    this.noticed.delete(session);
    this.families.delete(session);
    await super.forgetSession(session);
  }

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

// An effort the option does not offer becomes the nearest one it does.
function effortValue(option: ConfigOption, wanted: string): string | undefined {
  const allowed = option.choices?.map((c) => c.value) ?? [];
  return allowed.length ? nearestEffort(wanted, allowed) : wanted;
}

export const devinAdapter = withTextRuns(
  new DevinAdapter(devinConfig()),
  new DevinTextGenerator({ capabilities: DEVIN_CLIENT_CAPABILITIES, authenticate: devinAuthenticate }),
);
