// The window's side of the phone link: it publishes this window's catalog
// every few seconds while phone access is on, carries out the requests the
// core forwards to it ("orvex-mobile-request", answered by `mobile_reply`)
// and feeds the conversation watches ("orvex-mobile-watch") through
// `mobile_push`. While it runs it also keeps the phone's copy of the
// window's notification list up to date.

import { listen } from "../../bridge/core";
import { call } from "../../lib/bridgeCall";
import { isOrvoSession, loadOrvoRoster, orvoDisplayName, type OrvoEntry } from "../../orvos";
import { currentLogoVersion, pinnedProjects, projectDecor, recentProjects } from "../../projects";
import { listProjectSessions, loadSession as readStoredSession } from "../../sessionStore";
import { listWorktrees } from "../../worktrees";
import { phoneAccountsUsage, phoneUsageAll, providerAccounts, selectedProviderAccount } from "../../usage";
import { inOrchestrationRun, leadsOrchestrationRun, newSession, type Session } from "../../workspace";
import { catalogueModelName } from "../../models";
import { publishNotificationCenter } from "../../notifications";
import { linkCardStylePref, linkPreviewModePref } from "../../settings";
import { CommandCache, PENDING, within } from "./commandCache";
import { mobileConversationView, olderTurns, pageSize, READ_TURNS, MAX_PAGE, type ChosenView, type OrvoContext } from "./conversationView";
import { baselineOf, emptyBaseline, mobileWatchUpdate, type JsonValue, type WatchBaseline } from "./edits";
import {
  projectChanges,
  projectFile,
  projectFileHighlight,
  projectFiles,
  projectGit,
  projectGitAction,
  projectFolder,
  projectIdOf,
  indexedFiles,
  projectSearch,
  projectWorktrees,
  type ProjectFolders,
} from "./projectViews";
import { attachmentPreview, logoPicture } from "./imagePreview";
import { mobileModelChoices } from "./modelChoices";
import { mobileSessionCommand, type SessionCommandDeps } from "./sessionCommands";

export const PUBLISH_MS = 3000;
export const PUSH_DELAY_MS = 50;
export const GIT_ACTION_WAIT_MS = 20_000;

export interface BridgeDeps extends Omit<SessionCommandDeps, "publish" | "folders" | "worktrees" | "files"> {
  /** Subscribes to changes of the window's sessions. */
  subscribe(listener: () => void): () => void;
  log?: (message: string, error: unknown) => void;
}

interface Watch {
  conversationId: string;
  incremental: boolean;
  baseline: WatchBaseline;
  tail: number;
  from?: string;
  saved: Map<string, Session | null>;
}

const payloadOf = <T>(p: unknown): T => (typeof p === "string" ? JSON.parse(p) : p) as T;
const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e));
const text = (v: unknown) => (typeof v === "string" ? v : "");

/** The project folders of this window: recent, pinned, then every orvo's, once each. */
export function bridgeFolders(orvos: readonly OrvoEntry[] = loadOrvoRoster()): string[] {
  const out: string[] = [];
  for (const path of [...recentProjects().map((p) => p.path), ...pinnedProjects(), ...orvos.flatMap((o) => o.projects)])
    if (path && path !== "~" && !out.includes(path)) out.push(path);
  return out;
}

const newestStart = (s: Session) => {
  for (let i = s.blocks.length - 1; i >= 0; i--) if (typeof s.blocks[i].startedAt === "number") return s.blocks[i].startedAt as number;
  return 0;
};

const folderOf = (s: { cwd: string; worktreeCwd?: string }) => s.cwd;

/** The model's name as the desktop shows it; a model its registry does not list goes by its tool's id. */
const modelName = (harness: string, id: string | undefined) => (id ? catalogueModelName(harness, id) : "");

/** The account label the phone shows beside a session, only when its harness has several accounts. */
function accountName(harness: string, accountId: unknown, folder: string): Record<string, string> {
  const accounts = providerAccounts(harness);
  if (accounts.length < 2) return {};
  const account = accounts.find((a) => a.id === accountId) ?? accounts.find((a) => a.id === selectedProviderAccount(harness, folder)) ?? accounts[0];
  return { accountName: account.label };
}

function liveEntry(s: Session): Record<string, unknown> {
  const approval = s.blocks.find((b) => b.approval && !b.approval.decided);
  const entry: Record<string, unknown> = {
    id: s.id,
    projectId: projectIdOf(folderOf(s)),
    title: s.title || "New session",
    harness: s.harness,
    model: s.model ?? "",
    modelName: modelName(s.harness, s.model),
    ...accountName(s.harness, s.providerAccountId, s.cwd),
    branch: s.worktreeRemoved ? "" : (s.branch ?? ""),
    runtimeMode: s.runtimeMode,
    updatedAt: newestStart(s),
    busy: !!s.busy || (s.backgroundTasks?.length ?? 0) > 0,
    live: true,
  };
  if (s.worktreeCwd && !s.worktreeRemoved) entry.worktreePath = s.worktreeCwd;
  if (approval?.approval) {
    entry.waiting = "approval";
    entry.approval = { requestId: approval.approval.requestId, label: approval.tool?.title ?? approval.text ?? "" };
  } else if (s.pendingQuestion) entry.waiting = "question";
  return entry;
}

const folderName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

/** The logo's key for the phone: FNV-1a over the path's UTF-16 units in base 36, "." and the logo counter. */
export function logoKey(path: string, version: number): string {
  let hash = 2166136261;
  for (let i = 0; i < path.length; i++) {
    hash ^= path.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return `${hash.toString(36)}.${version}`;
}

/** This window's catalog for the phones. */
export async function buildCatalog(deps: Pick<BridgeDeps, "sessions">, folders: string[], orvos: readonly OrvoEntry[]) {
  const projects = folders.map((path) => {
    const decor = projectDecor(path, folderName(path));
    const fresh = newSession({ cwd: path });
    return {
      id: projectIdOf(path),
      path,
      name: folderName(path),
      machine: "Desktop",
      branch: "",
      color: decor.color,
      mascot: decor.mascot,
      ...(decor.logo ? { logo: logoKey(decor.logo, currentLogoVersion()) } : {}),
      additions: 0,
      deletions: 0,
      defaultHarness: fresh.harness,
      defaultModel: fresh.model ?? "",
      defaultModelName: modelName(fresh.harness, fresh.model),
      defaultRuntimeMode: fresh.runtimeMode,
    };
  });
  const byId = new Map<string, Record<string, unknown>>();
  for (const folder of folders) {
    const stored = await listProjectSessions(folder).catch(() => []);
    for (const s of stored) {
      const lead = s.orchestrationLeadId;
      if (s.archived || s.sidebarHidden || (typeof lead === "string" && lead !== "" && lead !== s.id)) continue;
      byId.set(s.id, {
        id: s.id,
        projectId: projectIdOf(s.cwd),
        title: s.title || "New session",
        harness: s.harness,
        model: s.model ?? "",
        modelName: modelName(s.harness, s.model),
        ...accountName(s.harness, s.providerAccountId, s.cwd),
        branch: s.worktreeRemoved ? "" : (s.branch ?? ""),
        ...(typeof s.worktreeCwd === "string" && s.worktreeCwd && !s.worktreeRemoved ? { worktreePath: s.worktreeCwd } : {}),
        runtimeMode: s.runtimeMode,
        updatedAt: s.updatedAt ?? 0,
        busy: false,
        live: false,
      });
    }
  }
  const orvoSessions = new Set(orvos.map((o) => o.sessionId).filter(Boolean));
  for (const s of deps.sessions()) {
    if (s.inboxAsk || (inOrchestrationRun(s) && !leadsOrchestrationRun(s)) || s.heldInWindow || orvoSessions.has(s.id) || isOrvoSession(s.id)) continue;
    if (!folders.includes(folderOf(s))) continue;
    byId.set(s.id, liveEntry(s));
  }
  const sessions = [...byId.values()].sort((a, b) => Number(b.updatedAt) - Number(a.updatedAt));
  const live = new Map(deps.sessions().map((s) => [s.id, s]));
  const orvoEntries = orvos.map((o) => {
    const s = o.sessionId ? live.get(o.sessionId) : undefined;
    const last = s?.blocks.slice(-200).reverse().find((b) => (b.role === "user" || b.role === "assistant") && !b.internal && (b.text ?? "").trim());
    return {
      id: o.id,
      name: o.name ?? "",
      mascot: o.mascot,
      color: o.color,
      projectIds: o.projects.map(projectIdOf),
      unread: 0,
      status: "idle",
      busy: !!s?.busy,
      live: !!s,
      sessionId: o.sessionId ?? "",
      harness: s?.harness ?? "",
      model: s?.model ?? "",
      lastMessage: last?.text ?? "",
      lastActiveAt: s ? newestStart(s) : 0,
    };
  });
  return { projects, orvos: orvoEntries, sessions, linkPreviews: { mode: linkPreviewModePref.load(), cardStyle: linkCardStylePref.load() } };
}

export interface MobileBridge {
  stop(): void;
  /** Publishes once now (chained after any publication under way). */
  publish(): Promise<void>;
}

export function startMobileBridge(deps: BridgeDeps): MobileBridge {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let chain: Promise<void> = Promise.resolve();
  const commands = new CommandCache({ limit: 1000, forgetFailures: true });
  const gitActions = new CommandCache({ limit: 100, forgetFailures: false });
  const watches = new Map<string, Watch>();
  const log = deps.log ?? ((message: string, error: unknown) => console.warn(message, error));

  const folders: ProjectFolders = {
    folders: () => bridgeFolders(),
    worktrees: async (folder) =>
      (await listWorktrees(folder)).worktrees.map((w) => ({ path: w.path, branch: w.branch, main: w.isMain, missing: w.missing })),
    files: indexedFiles,
  };

  const publish = (): Promise<void> => {
    const next = chain.then(async () => {
      const orvos = loadOrvoRoster();
      const catalog = await buildCatalog(deps, bridgeFolders(orvos), orvos);
      if (!stopped) await call("mobile_publish", { catalog });
    });
    chain = next.catch(() => undefined);
    return next;
  };

  const round = async () => {
    try {
      const status = await call<{ enabled?: boolean } | null>("mobile_status");
      if (status?.enabled && !stopped) await publish();
    } catch (error) {
      if (!stopped) log("Mobile workspace publish failed", error);
    }
    if (!stopped) timer = setTimeout(() => void round(), PUBLISH_MS);
  };

  const commandDeps: SessionCommandDeps = { ...deps, ...folders, publish };

  const sessionFor = async (conversationId: string, saved?: Map<string, Session | null>): Promise<Session | null> => {
    let id = conversationId;
    if (id.startsWith("orvo:")) {
      const orvo = loadOrvoRoster().find((o) => o.id === id.slice(5));
      if (!orvo) throw new Error("Orvo is no longer available");
      id = orvo.sessionId ?? "";
    }
    const live = deps.sessions().find((s) => s.id === id);
    if (live) return live;
    if (saved?.has(id)) return saved.get(id) ?? null;
    // Read without opening it in the window.
    const read = id ? ((await readStoredSession(id).catch(() => null)) as Session | null) : null;
    saved?.set(id, read);
    return read;
  };

  /** The orvo context of an "orvo:" conversation (its orvo was checked when its session was found). */
  const orvoOf = (conversationId: string): OrvoContext | undefined => {
    if (!conversationId.startsWith("orvo:")) return undefined;
    const orvo = loadOrvoRoster().find((o) => o.id === conversationId.slice(5));
    return orvo ? { name: orvoDisplayName(orvo), liveSession: (id) => deps.sessions().find((s) => s.id === id) } : undefined;
  };

  const accountsFor = (provider: string) => providerAccounts(provider).map((a) => ({ id: a.id, provider: a.provider, label: a.label }));

  const handle = async (method: string, params: Record<string, unknown>, commandId: string): Promise<unknown> => {
    switch (method) {
      case "conversation.read": {
        const id = text(params.conversationId);
        const view = mobileConversationView(id, await sessionFor(id), { tail: READ_TURNS, orvo: orvoOf(id) });
        const { older: _older, first: _first, ...shown } = view;
        return shown;
      }
      case "conversation.older": {
        const id = text(params.conversationId);
        return olderTurns(await sessionFor(id), text(params.before), params.limit, orvoOf(id));
      }
      case "conversation.attachment": {
        if (params.size !== undefined && params.size !== "thumb" && params.size !== "full") throw new Error("Unknown preview size");
        return attachmentPreview(await sessionFor(text(params.conversationId)), params);
      }
      case "project.logo": {
        const folder = folders.folders().find((f) => projectIdOf(f) === params.projectId);
        if (!folder) throw new Error("This project is no longer available");
        return logoPicture(projectDecor(folder, folderName(folder)).logo);
      }
      case "models.list": {
        if (typeof params.conversationId === "string") {
          const session = await sessionFor(params.conversationId);
          if (!session) throw new Error("Session is no longer available");
          return mobileModelChoices(session.cwd, session);
        }
        return mobileModelChoices(projectFolder(folders, params.projectId), null);
      }
      case "project.worktrees":
        return projectWorktrees(folders, params);
      case "project.files":
        return projectFiles(folders, params);
      case "project.file":
        return projectFile(folders, params);
      case "project.fileHighlight":
        return projectFileHighlight(params);
      case "project.search":
        return projectSearch(folders, params);
      case "project.changes":
        return projectChanges(folders, params);
      case "project.git":
        return projectGit(folders, params);
      case "project.gitAction": {
        const outcome = await within(
          gitActions.run(commandId, JSON.stringify(params), () => projectGitAction(folders, params)),
          GIT_ACTION_WAIT_MS,
        );
        return outcome === PENDING ? { pending: true } : outcome;
      }
      case "accounts.usage":
        return phoneAccountsUsage(params, accountsFor);
      case "usage.all":
        return phoneUsageAll(params, accountsFor);
      default:
        return commands.run(commandId, JSON.stringify([method, params]), () => mobileSessionCommand(commandDeps, method, params, commandId));
    }
  };

  const onRequest = async (raw: unknown) => {
    const request = payloadOf<{ id: string; commandId: string; method: string; params: Record<string, unknown> }>(raw);
    const params = request.params && typeof request.params === "object" ? request.params : {};
    let response: { ok: true; result: unknown } | { ok: false; error: string };
    try {
      response = { ok: true, result: (await handle(request.method, params, text(request.commandId))) ?? null };
    } catch (error) {
      response = { ok: false, error: errorText(error) };
    }
    try {
      await call("mobile_reply", { id: request.id, response });
    } catch (error) {
      if (!stopped) log("Mobile reply failed", error);
    }
  };

  // Push rounds: never two at once; a request during one runs one more after it.
  let pushing = false;
  let again = false;
  let scheduled: ReturnType<typeof setTimeout> | undefined;
  const pushRound = async () => {
    if (pushing) {
      again = true;
      return;
    }
    pushing = true;
    try {
      for (const [id, watch] of [...watches]) {
        let update: Record<string, JsonValue> | null;
        let view: ChosenView | null = null;
        try {
          const session = await sessionFor(watch.conversationId, watch.saved);
          view = mobileConversationView(watch.conversationId, session, { from: watch.from, tail: watch.tail, orvo: orvoOf(watch.conversationId) });
          watch.from = view.first ?? undefined;
          update = mobileWatchUpdate(watch.baseline, view, watch.incremental);
        } catch (error) {
          update = { error: errorText(error) };
        }
        if (!update || stopped || watches.get(id) !== watch) continue;
        try {
          await call("mobile_push", { id, update });
          if (view) watch.baseline = baselineOf(view);
        } catch (error) {
          const message = errorText(error);
          if (message === "gone") watches.delete(id);
          else if (message === "busy") again = true;
        }
      }
    } finally {
      pushing = false;
      if (again && !stopped) {
        again = false;
        void pushRound();
      }
    }
  };
  const schedulePush = () => {
    if (scheduled || !watches.size || stopped) return;
    scheduled = setTimeout(() => {
      scheduled = undefined;
      void pushRound();
    }, PUSH_DELAY_MS);
  };

  const onWatch = (raw: unknown) => {
    const event = payloadOf<{ id: string; action: string; conversationId: string; tail?: unknown; from?: unknown; incremental?: unknown }>(raw);
    if (event.action !== "start") {
      watches.delete(event.id);
      return;
    }
    const tail = typeof event.tail === "number" && Number.isFinite(event.tail) ? Math.min(MAX_PAGE, Math.max(1, Math.trunc(event.tail))) : pageSize(undefined);
    watches.set(event.id, {
      conversationId: text(event.conversationId),
      incremental: event.incremental === true,
      baseline: emptyBaseline(),
      tail,
      from: typeof event.from === "string" ? event.from : undefined,
      saved: new Map(),
    });
    void pushRound();
  };

  const unlisten = [
    listen("orvex-mobile-request", (p) => void onRequest(p)),
    listen("orvex-mobile-watch", onWatch),
    deps.subscribe(schedulePush),
    publishNotificationCenter(),
  ];
  void round();

  return {
    publish,
    stop() {
      stopped = true;
      clearTimeout(timer);
      clearTimeout(scheduled);
      for (const u of unlisten) u();
    },
  };
}
