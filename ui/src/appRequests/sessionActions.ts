// The app actions on models, sessions, worktrees, sidebar folders and the
// Session Manager. Each checks all of its input first and then makes its one
// change through the services.

import { HARNESS_ORDER } from "../harness/modelRegistry";
import { pathKey } from "../lib/paths";
import type { LaunchOptions, Placement } from "./services";
import { chooseProject, defaultProjectCwd, guardProject, isOrvoChat, orvoOfCaller, projectCwdOf, sessionInProject, type Caller } from "./projects";
import { booleanOf, checkRequestId, derivedId, fail, has, optionalText, promptOf, recordId, requiredText, PROMPT_MAX, type Input } from "./values";

export const RUNTIME_MODES = [
  { id: "supervised", label: "Supervised", description: "Ask before commands and file changes." },
  { id: "auto-accept-edits", label: "Auto-accept edits", description: "Auto-approve edits, ask before other actions." },
  { id: "auto", label: "Auto", description: "An AI reviewer can approve or deny actions." },
  { id: "full-access", label: "Full access", description: "Allow commands, edits, and supported MCP confirmations in non-plan turns without prompts." },
] as const;

export const FULL_ACCESS_DENIED = "The user did not allow Full access for this session";
const EFFORT_IDS = ["effort", "reasoning", "reasoningEffort", "thinking", "variant"];
const isPlainObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v) && Object.getPrototypeOf(v) === Object.prototype;

/** Whether a completion notice is asked for, checked against the caller and the launch. */
export function notifyOf(c: Caller, input: Input, defaultOn: boolean, draft = false): boolean {
  if (has(input, "notifyOnComplete") && typeof input.notifyOnComplete !== "boolean") fail("notifyOnComplete must be a boolean");
  const on = input.notifyOnComplete === true || (input.notifyOnComplete === undefined && defaultOn && isOrvoChat(c) && !draft);
  if (!on) return false;
  if (!isOrvoChat(c)) fail("Completion notifications are only available in a Orvo's chat");
  if (draft) fail("An unsent draft cannot send a completion notification");
  return true;
}

/** The checked options of a new session (`sessions.start`, and Todos through it). */
export function launchOptions(c: Caller, input: Input, fallback: { harness?: string; model?: string; modelSettings?: Record<string, string>; runtimeMode?: string } = {}, project?: string): LaunchOptions {
  const caller = c.session;
  const cwd = project ?? chooseProject(c, input);
  const prompt = promptOf(input);
  const draft = booleanOf(input, "draft", false);
  const models = c.services.models;
  const harness = (optionalText(input, "harness") ?? fallback.harness ?? caller.harness) as string;
  if (!(HARNESS_ORDER as readonly string[]).includes(harness)) fail("Unknown harness; run models.list for available providers");
  // The caller's own harness is running it, whatever the availability probe has found so far.
  if (models && harness !== caller.harness && !models.harnessAvailable(harness)) fail(`${harness} is not available in Orvex`);
  const list = models?.modelsOf(harness) ?? [];
  const named = optionalText(input, "model") ?? fallback.model;
  const modelId = named ?? (harness === caller.harness ? caller.model : undefined) ?? list[0]?.id;
  const model = list.find((m) => m.id === modelId && m.harness === harness);
  // A model the caller itself runs stays usable even when the catalogue does not list it (yet).
  if (!model && (named !== undefined || !modelId)) fail("Unknown model; run models.list for exact model IDs");
  if (has(input, "modelSettings") && !isPlainObject(input.modelSettings)) fail("modelSettings must be an object of setting IDs and values");
  const given: Record<string, unknown> = { ...((input.modelSettings as Record<string, unknown>) ?? {}) };
  const effort = optionalText(input, "effort", 128);
  if (effort !== undefined) {
    const setting = model?.settings?.find((s) => s.kind === "select" && EFFORT_IDS.includes(s.id));
    if (!setting) fail(`${modelId} does not expose an effort setting`);
    given[setting!.id] = effort;
  }
  for (const [id, value] of Object.entries(given)) {
    const setting = model?.settings?.find((s) => s.id === id);
    if (!setting || typeof value !== "string" || !setting.options.some((o) => o.value === value)) fail(`Invalid model setting ${id}; run models.list for allowed values`);
  }
  const inherited = model && harness === caller.harness && model.id === caller.model ? { ...(fallback.modelSettings ?? caller.modelSettings ?? {}) } : {};
  const defaults = Object.fromEntries((model?.settings ?? []).map((s) => [s.id, s.value]));
  const modelSettings = { ...defaults, ...inherited, ...(given as Record<string, string>) };
  const runtimeMode = has(input, "runtimeMode") ? input.runtimeMode : (fallback.runtimeMode ?? caller.runtimeMode);
  if (!RUNTIME_MODES.some((m) => m.id === runtimeMode)) fail(`runtimeMode must be one of: ${RUNTIME_MODES.map((m) => m.id).join(", ")}`);
  const reveal = booleanOf(input, "reveal", false) && !isOrvoChat(c);
  const workspaceMode = input.workspaceMode ?? "current";
  if (workspaceMode !== "current" && workspaceMode !== "worktree") fail("workspaceMode must be current or worktree");
  const worktreeBase = optionalText(input, "worktreeBase");
  const worktreeCwd = optionalText(input, "worktreeCwd");
  if (worktreeBase !== undefined && workspaceMode !== "worktree") fail("worktreeBase requires workspaceMode worktree");
  if (worktreeCwd !== undefined && workspaceMode !== "current") fail("worktreeCwd requires workspaceMode current");
  const orvo = orvoOfCaller(c);
  const out: LaunchOptions = {
    cwd,
    prompt,
    sidebarHidden: !!orvo && orvo.showStartedSessionsInSidebar !== true,
    draft,
    harness,
    model: model?.id ?? modelId ?? "",
    modelSettings,
    runtimeMode: runtimeMode as string,
    reveal,
    workspaceMode: workspaceMode as LaunchOptions["workspaceMode"],
  };
  if (workspaceMode === "current") {
    const own = worktreeCwd ?? (pathKey(cwd) === pathKey(caller.cwd) ? caller.worktreeCwd : undefined);
    if (own) out.worktreeCwd = own;
  }
  if (worktreeBase !== undefined) out.worktreeBase = worktreeBase;
  return out;
}

/**
 * A launch in Full access by a caller that does not run in Full access itself
 * waits for the user's "Allow". Habit runs run with Full access by the user's
 * own choice and are not asked.
 */
export async function confirmFullAccess(c: Caller, launch: LaunchOptions): Promise<void> {
  if (launch.runtimeMode !== "full-access" || c.session.runtimeMode === "full-access" || c.services.isHabitRun(c.session.id)) return;
  const allowed = c.services.allowFullAccess ? await c.services.allowFullAccess(launch.cwd) : false;
  if (!allowed) fail(FULL_ACCESS_DENIED);
}

async function checkWorktree(c: Caller, project: string, launch: LaunchOptions, message: string): Promise<void> {
  if (!launch.worktreeCwd) return;
  if (pathKey(launch.worktreeCwd) === pathKey(project)) {
    delete launch.worktreeCwd;
    return;
  }
  const list = c.services.worktrees ? await c.services.worktrees(project) : [];
  if (!list.some((w) => !w.missing && pathKey(w.path) === pathKey(launch.worktreeCwd!))) fail(message);
}

const sessionIdOf = (input: Input) => requiredText(input, "sessionId", 256);

async function sessionsStart(c: Caller, input: Input) {
  checkRequestId(c.requestId, "request ID must use letters, digits, underscores or hyphens");
  const launch = launchOptions(c, input);
  const project = launch.cwd;
  guardProject(c, project);
  const orvoChat = isOrvoChat(c);
  let claudeExecution: string | undefined;
  if (orvoChat && launch.harness === "claude") {
    claudeExecution = c.services.models?.isRemote(project) ? "structured" : "interactive";
    if (claudeExecution === "interactive") launch.modelSettings = { ...launch.modelSettings, claudeExecution };
  }
  const notify = notifyOf(c, input, true, launch.draft);
  await checkWorktree(c, project, launch, "Worktree is unavailable in this project; run worktrees.list");
  const placementName = input.placement ?? "tab";
  if (placementName !== "tab" && placementName !== "right" && placementName !== "down") fail("placement must be tab, right or down");
  const beside = optionalText(input, "besideSessionId", 256);
  if (beside !== undefined && placementName === "tab") fail("besideSessionId requires placement right or down");
  const placement: Placement | undefined = placementName === "tab" ? undefined : { besideSessionId: beside ?? c.session.id, direction: placementName as Placement["direction"] };
  await confirmFullAccess(c, launch);
  const id = derivedId(c.session.id, c.requestId);
  await c.services.start(launch, id, placement, notify ? c.session.id : undefined);
  const orvo = orvoOfCaller(c);
  if (orvo?.folder && !launch.sidebarHidden && c.services.folders) {
    const folders = c.services.folders.read(project);
    const named = folders.find((f) => f.name === orvo.folder!.name);
    if (!named || !named.sessionIds.includes(id)) {
      const rest = folders.map((f) => ({ ...f, sessionIds: f.sessionIds.filter((s) => s !== id) }));
      const next = named
        ? rest.map((f) => (f.id === named.id ? { ...f, sessionIds: [...f.sessionIds, id] } : f))
        : [{ id: crypto.randomUUID(), name: orvo.folder.name, sessionIds: [id], collapsed: false, customColor: orvo.folder.color }, ...rest];
      c.services.folders.write(project, next.filter((f) => f.sessionIds.length));
    }
  }
  return {
    id,
    cwd: project,
    harness: launch.harness,
    model: launch.model,
    submitted: !launch.draft,
    draft: launch.draft,
    ...(claudeExecution ? { claudeExecution, ...(claudeExecution === "structured" ? { note: "Remote projects run Structured." } : {}) } : {}),
    ...(notify ? { notifyOnComplete: true } : {}),
  };
}

async function otherSession(c: Caller, input: Input, selfMessage: string) {
  const sessionId = sessionIdOf(input);
  if (sessionId === c.session.id) fail(selfMessage);
  return sessionId;
}

async function manageable(c: Caller, input: Input) {
  const sessionId = await otherSession(c, input, "Cannot stop, archive or delete the calling session");
  checkRequestId(c.requestId);
  const project = chooseProject(c, input);
  const found = await sessionInProject(c, project, sessionId);
  if (found.orchestrationLeadId || c.services.isOrvo(sessionId) || c.services.isHabitRun(sessionId)) fail("Only regular project sessions can be managed here");
  return sessionId;
}

export const sessionActions: Record<string, (c: Caller, input: Input) => Promise<unknown>> = {
  async "models.list"(c) {
    const models = c.services.models;
    return {
      ...(isOrvoChat(c) ? { claudeSessions: "Claude sessions you start run Interactive (the claude CLI); remote projects run Structured." } : {}),
      runtimeModes: RUNTIME_MODES,
      harnesses: HARNESS_ORDER.map((id) => ({
        id,
        available: models?.harnessAvailable(id) ?? false,
        models: (models?.modelsOf(id) ?? []).map((m) => ({ id: m.id, name: m.name, settings: m.settings ?? [] })),
      })),
    };
  },
  async "sessions.list"(c, input) {
    const project = chooseProject(c, input);
    return { cwd: project, sessions: await c.services.sessions(project) };
  },
  async "sessions.read"(c, input) {
    const sessionId = sessionIdOf(input);
    const options = { before: optionalText(input, "before", 256), limit: input.limit, maxChars: input.maxChars };
    if (sessionId === c.session.id && isOrvoChat(c)) return c.services.readConversation(c.session, options);
    const project = chooseProject(c, input);
    return c.services.readConversation(await sessionInProject(c, project, sessionId), options);
  },
  async "sessions.send"(c, input) {
    const sessionId = await otherSession(c, input, "Use the current conversation to continue this session");
    const prompt = promptOf(input);
    const notify = notifyOf(c, input, false);
    checkRequestId(c.requestId);
    await sessionInProject(c, chooseProject(c, input), sessionId);
    const { alreadySubmitted } = await c.services.send(sessionId, prompt, derivedId(c.session.id, c.requestId), notify ? c.session.id : undefined);
    return { sessionId, submitted: true, alreadySubmitted, ...(notify ? { notifyOnComplete: true } : {}) };
  },
  async "sessions.draft"(c, input) {
    const sessionId = await otherSession(c, input, "Use the composer to save a draft in this session");
    const prompt = promptOf(input);
    checkRequestId(c.requestId);
    await sessionInProject(c, chooseProject(c, input), sessionId);
    const { alreadySaved, draft } = await c.services.draft(sessionId, prompt, derivedId(c.session.id, c.requestId));
    return { sessionId, saved: true, alreadySaved, draft };
  },
  "sessions.start": sessionsStart,
  async "sessions.stop"(c, input) {
    const sessionId = await manageable(c, input);
    await c.services.stop(sessionId);
    return { sessionId, stopped: true };
  },
  async "sessions.archive"(c, input) {
    const sessionId = await manageable(c, input);
    await c.services.remove(sessionId, "archive");
    return { sessionId, archived: true };
  },
  async "sessions.delete"(c, input) {
    const sessionId = await manageable(c, input);
    await c.services.remove(sessionId, "delete");
    return { sessionId, deleted: true };
  },
  async "worktrees.list"(c, input) {
    const project = chooseProject(c, input);
    if (!c.services.worktrees) fail("Worktrees are unavailable in this app");
    return c.services.worktrees!(project);
  },
  async "worktrees.create"(c, input) {
    const project = chooseProject(c, input);
    const branch = requiredText(input, "branch", 400);
    const existing = booleanOf(input, "existing", false);
    const base = optionalText(input, "base", 400);
    if (base !== undefined && existing) fail("base cannot be set for an existing branch");
    if (!c.services.createWorktree) fail("Worktrees are unavailable in this app");
    return c.services.createWorktree!(project, branch, base ?? "HEAD", existing);
  },
  async "folders.list"(c, input) {
    const project = chooseProject(c, input);
    const folders = c.services.folders?.read(project) ?? [];
    return { cwd: project, folders: folders.map((f) => ({ id: f.id, name: f.name, sessionIds: f.sessionIds })) };
  },
  async "folders.move"(c, input) {
    const project = chooseProject(c, input);
    const sessionId = sessionIdOf(input);
    const folderId = optionalText(input, "folderId", 256);
    const newName = optionalText(input, "newFolderName", 100);
    if ((folderId === undefined) === (newName === undefined)) fail("Supply exactly one of folderId or newFolderName");
    if (!(await c.services.sessions(project)).some((s) => s.id === sessionId)) fail("Session was not found in this project");
    const store = c.services.folders;
    if (!store) return fail("Folders are unavailable in this app");
    const folders = store.read(project);
    let target = folderId !== undefined ? folders.find((f) => f.id === folderId) : undefined;
    if (folderId !== undefined && !target) fail("Folder was not found in this project");
    let next = folders;
    if (target) {
      if (!target.sessionIds.includes(sessionId)) {
        next = folders.map((f) => (f.id === target!.id ? { ...f, sessionIds: [...f.sessionIds, sessionId] } : { ...f, sessionIds: f.sessionIds.filter((s) => s !== sessionId) }));
      }
      next = next.map((f) => (f.id === target!.id ? { ...f, collapsed: false } : f));
    } else {
      target = { id: crypto.randomUUID(), name: newName!, sessionIds: [sessionId], collapsed: false };
      next = [target, ...folders.map((f) => ({ ...f, sessionIds: f.sessionIds.filter((s) => s !== sessionId) }))];
    }
    store.write(project, next.filter((f) => f.sessionIds.length));
    return { sessionId, folderId: target.id, folderName: target.name };
  },
};

// ---- the Session Manager ----------------------------------------------------------------

const BOARD_STATUSES = ["todo", "in_progress", "needs_attention", "blocked", "done", "stopped"];

function manager(c: Caller) {
  return c.services.sessionManager ?? fail("Session Manager is unavailable");
}

function todoProject(c: Caller, input: Input, nullMessage: string): string {
  if (input.projectCwd === null) fail(nullMessage);
  const given = projectCwdOf(c, input);
  const project = given ?? defaultProjectCwd(c);
  guardProject(c, project);
  return project;
}

async function readTodo(c: Caller, input: Input) {
  const id = recordId(input);
  const todo = await manager(c).read(id);
  guardProject(c, typeof todo.cwd === "string" ? todo.cwd : undefined);
  return { id, todo };
}

const ATTACHMENTS_MESSAGE = "attachments must be up to 20 persisted file/image descriptors with local paths";

function attachmentsOf(value: unknown): unknown[] {
  const ok =
    Array.isArray(value) &&
    value.length <= 20 &&
    value.every((a) => {
      const r = a as Record<string, unknown>;
      return (
        isPlainObject(r) &&
        ["id", "name", "mimeType"].every((k) => typeof r[k] === "string" && (r[k] as string) !== "") &&
        ["image", "audio", "file"].includes(r.kind as string) &&
        Number.isInteger(r.size) &&
        (r.size as number) >= 0 &&
        typeof r.path === "string" &&
        (r.path as string).trim() !== ""
      );
    });
  if (!ok) fail(ATTACHMENTS_MESSAGE);
  return value as unknown[];
}

async function todoWrite(c: Caller, input: Input) {
  const service = manager(c);
  const editing = has(input, "id");
  const id = editing ? recordId(input) : undefined;
  if (editing && Object.keys(input).every((k) => k === "id")) fail("Supply fields to update a Todo");
  checkRequestId(c.requestId);
  const existing = id ? await service.read(id) : undefined;
  if (existing) guardProject(c, typeof existing.cwd === "string" ? existing.cwd : undefined);
  const given = projectCwdOf(c, input);
  if (given === null) fail("Session Manager Todos require a project");
  const project = given ?? (typeof existing?.cwd === "string" ? existing.cwd : undefined) ?? defaultProjectCwd(c);
  guardProject(c, project);
  const attachments = has(input, "attachments") ? attachmentsOf(input.attachments) : ((existing?.attachments as unknown[]) ?? []);
  const promptValue = has(input, "prompt") ? input.prompt : (existing?.prompt ?? "");
  if (typeof promptValue !== "string" || promptValue.length > PROMPT_MAX || (!promptValue.trim() && !attachments.length)) fail("Supply a prompt or attachments");
  const prompt = (promptValue as string).trim() ? promptOf({ prompt: promptValue }) : "";
  const moved = !!existing && typeof existing.cwd === "string" && pathKey(existing.cwd) !== pathKey(project);
  const stored = (key: string) => (moved ? undefined : (existing?.[key] as string | undefined));
  const workspaceMode = (input.workspaceMode ?? (moved ? "current" : stored("workspaceMode")) ?? "current") as string;
  const worktreeBase = has(input, "worktreeBase") ? optionalText(input, "worktreeBase", 400) : workspaceMode === "current" ? undefined : stored("worktreeBase");
  const worktreeCwd = has(input, "worktreeCwd") ? optionalText(input, "worktreeCwd", 4096) : workspaceMode === "worktree" ? undefined : stored("worktreeCwd");
  const launchInput: Input = {
    prompt: prompt || "Attached files",
    workspaceMode,
    ...(worktreeBase !== undefined ? { worktreeBase } : {}),
    ...(worktreeCwd !== undefined ? { worktreeCwd } : {}),
    ...Object.fromEntries(["harness", "model", "modelSettings", "effort", "runtimeMode"].filter((k) => has(input, k)).map((k) => [k, input[k]])),
  };
  const launch = launchOptions(
    c,
    launchInput,
    {
      harness: existing?.harness as string | undefined,
      model: existing?.model as string | undefined,
      modelSettings: existing?.modelSettings as Record<string, string> | undefined,
      runtimeMode: existing?.runtimeMode as string | undefined,
    },
    project,
  );
  await checkWorktree(c, project, launch, "Worktree is unavailable in this project");
  launch.prompt = prompt;
  launch.attachments = attachments;
  if (existing?.intent) launch.intent = existing.intent as string;
  launch.draft = true;
  launch.reveal = false;
  const title = optionalText(input, "title", 200);
  return service.write({ id: id ?? derivedId(c.session.id, c.requestId, "app-todo"), edit: editing, ...(title !== undefined ? { title } : {}), launch, expectedRevision: existing?.revision });
}

export const sessionManagerActions: Record<string, (c: Caller, input: Input) => Promise<unknown>> = {
  async "session_manager.list"(c, input) {
    const service = manager(c);
    const status = optionalText(input, "status", 30);
    if (status !== undefined && !BOARD_STATUSES.includes(status)) fail("Unknown Session Manager status");
    const project = todoProject(c, input, "Session Manager Todos require a project");
    const query = optionalText(input, "query", 1000);
    const limit = input.limit ?? 30;
    const offset = input.offset ?? 0;
    if (!Number.isInteger(limit) || (limit as number) < 1 || (limit as number) > 100 || !Number.isInteger(offset) || (offset as number) < 0) fail("Use limit 1–100 and a non-negative offset");
    const cards = await service.list({ ...(status ? { status } : {}), projectCwd: project, ...(query ? { query } : {}) });
    return { total: cards.length, offset, cards: cards.slice(offset as number, (offset as number) + (limit as number)) };
  },
  async "session_manager.read"(c, input) {
    manager(c);
    return (await readTodo(c, input)).todo;
  },
  "session_manager.write": todoWrite,
  async "session_manager.start"(c, input) {
    const { id, todo } = await readTodo(c, input);
    if (todo.runtimeMode === "full-access") await confirmFullAccess(c, { runtimeMode: "full-access", cwd: String(todo.cwd ?? "") } as LaunchOptions);
    return manager(c).start(id);
  },
  async "session_manager.delete"(c, input) {
    const { id } = await readTodo(c, input);
    return manager(c).delete(id);
  },
  async "session_manager.remove"(c, input) {
    const { id } = await readTodo(c, input);
    return manager(c).remove(id, requiredText(input, "runId", 512));
  },
  async "session_manager.clear"(c, input) {
    const service = manager(c);
    const status = input.status;
    if (status !== "done" && status !== "stopped") fail("Only done or stopped columns can be cleared");
    const project = todoProject(c, input, "Use a project path or omit projectCwd");
    return { removed: await service.clear(status as string, project) };
  },
};
