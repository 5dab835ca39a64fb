// The shared vocabulary between the harness client, the adapters and the
// transcript reducer: turn requests, harness events and the adapter record.

export type HarnessId =
  | "claude" | "codex" | "cursor" | "grok" | "opencode" | "pi" | "omp" | "fx"
  | "antigravity-cli" | "cline" | "hermes" | "devin" | "command-code";

export const HARNESS_LABELS: Record<HarnessId, string> = {
  claude: "Claude Code",
  codex: "Codex",
  cursor: "Cursor",
  grok: "Grok Build",
  opencode: "OpenCode",
  pi: "Pi",
  omp: "omp",
  fx: "fx",
  "antigravity-cli": "Antigravity CLI",
  cline: "Cline",
  hermes: "Hermes Agent",
  devin: "Devin",
  "command-code": "Command Code",
};

/** Every harness id, in the order the settings and records list them. */
export const HARNESS_IDS = Object.keys(HARNESS_LABELS) as readonly HarnessId[];

const HARNESS_ID_SET: ReadonlySet<string> = new Set(HARNESS_IDS);

export function isHarnessId(value: unknown): value is HarnessId {
  return typeof value === "string" && HARNESS_ID_SET.has(value);
}

export function harnessLabel(id: string): string {
  return (HARNESS_LABELS as Record<string, string>)[id] ?? id;
}

/**
 * The title a person sees for a session: the stored title without a leading
 * harness id or label and " · " (new chats are titled "{harness} · {first
 * line}"), "New session" when only the harness, or nothing, is left.
 */
export function titleWithoutHarnessPrefix(title: string, harness: string): string {
  const label = harnessLabel(harness);
  let shown = title.trim();
  const prefix = [`${harness} · `, `${label} · `].find((p) => shown.startsWith(p));
  if (prefix) shown = shown.slice(prefix.length).trim();
  return !shown || shown === harness || shown === label ? "New session" : shown;
}

export type RuntimeMode = "supervised" | "auto-accept-edits" | "auto" | "full-access";

export interface Attachment {
  id?: string;
  size?: number;
  kind: string;
  mimeType?: string;
  name?: string;
  data?: string;
  path?: string;
  text?: string;
}

/**
 * The stored form of an attachment: its identity and kind, and its file or
 * its text when it has one. Anything but an object gives nothing.
 */
export function normalizeAttachment(value: unknown): Attachment | undefined {
  if (!value || typeof value !== "object" || Array.isArray(value)) return undefined;
  const a = value as Record<string, unknown>;
  const out = { id: a.id, name: a.name, mimeType: a.mimeType, kind: a.kind, size: a.size } as Attachment;
  if (typeof a.path === "string" && a.path !== "") out.path = a.path;
  if (typeof a.text === "string" && a.text !== "") out.text = a.text;
  return out;
}

// Harness events are open-ended objects keyed by `type`.
export interface HarnessEvent {
  type: string;
  [key: string]: unknown;
}

export type EventSink = (event: HarnessEvent) => void;

export interface TurnRequest {
  sessionId: string;
  harness?: string;
  cwd: string;
  model?: string;
  modelSettings?: Record<string, string | undefined>;
  runtimeMode?: RuntimeMode | string;
  intent?: "plan" | "build" | "orchestrate" | string;
  text: string;
  attachments?: Attachment[];
  onEvent: EventSink;
  onAccepted?: () => void;
  /** False keeps a tool from opening its browser sign-in for this start (the default allows it). */
  allowBrowserSignIn?: boolean;
  providerAccountId?: string;
  nativeResume?: { providerSessionId: string };
  fork?: { sourceProviderSessionId: string; forkPoint?: string };
  ephemeral?: boolean;
  controlsAgents?: boolean;
  codexStore?: string;
  appAccess?: boolean;
  humanAuthored?: boolean;
  providerTurnId?: string;
  diagnosticPurpose?: string;
  /** The diagnostic log's id of this submission; the interactive terminal uses it for its delivery. */
  diagnostic?: { submissionId?: string };
  signal?: AbortSignal;
}

export interface SteerRequest {
  sessionId: string;
  harness?: string;
  text: string;
  attachments?: Attachment[];
  model?: string;
  modelSettings?: Record<string, string | undefined>;
  diagnosticPurpose?: string;
}

export type ApprovalDecision = "allow" | "deny";
export type ApprovalScope = "session" | "server" | undefined;

export type QuestionReply =
  | { kind: "answered"; answers: Record<string, string[]>; custom?: Record<string, string> }
  | { kind: "skipped" };

export interface HarnessAdapter {
  id: string;
  live: boolean;
  canSteer?: boolean;
  sendTurn(turn: TurnRequest): Promise<void>;
  compactContext?(turn: TurnRequest): Promise<void>;
  rewindLastTurn?(turn: TurnRequest): Promise<{ submitted: boolean }>;
  steerTurn?(steer: SteerRequest): Promise<void>;
  cancelTurn?(sessionId: string): Promise<void> | void;
  stopSession?(sessionId: string): Promise<void> | void;
  forgetSession?(sessionId: string): Promise<void> | void;
  bindSession?(sessionId: string, providerSessionId: string, cwd: string, accountId?: string): void;
  restoreTaskLists?(sessionId: string, lists: unknown[]): void;
  respondApproval?(sessionId: string, requestId: string, decision: ApprovalDecision, scope?: ApprovalScope): void;
  respondQuestion?(sessionId: string, requestId: string, reply: QuestionReply): void;
  respondForm?(sessionId: string, requestId: string, reply: unknown): void;
  keepQuestionOpen?(sessionId: string, requestId: string): void;
  canIdlePark?(sessionId: string): boolean;
  isRemoteControlDesired?(sessionId: string): boolean;
  setRemoteControlDesired?(sessionId: string, enabled: boolean, name?: string): void;
  setRemoteControl?(request: { sessionId: string; enabled: boolean; name?: string; cwd?: string }): Promise<void>;
  refreshCatalog?(options?: { force?: boolean }): Promise<void>;
  commands?: unknown;
  inspectContext?(a: unknown, b: unknown): Promise<unknown>;
  generateTitle?(request: unknown): Promise<unknown>;
  generateCommitMessage?(request: unknown, signal?: AbortSignal, extra?: unknown): Promise<unknown>;
  generatePrContent?(request: unknown): Promise<unknown>;
  generateBranchName?(request: unknown): Promise<unknown>;
  warmupText?(request: unknown): Promise<unknown>;
  runTextPrompt?(request: TextPromptRequest): Promise<unknown>;
  stopTextPrompt?(): void;
  runHelperPrompt?(request: unknown): Promise<unknown>;
}

export interface TextPromptRequest {
  harness: string;
  sessionId?: string;
  threadId?: string;
  text: string;
  signal?: AbortSignal;
  onEvent?: EventSink;
  [key: string]: unknown;
}

export const TOOL_FINAL_STATUSES = new Set(["completed", "failed"]);
