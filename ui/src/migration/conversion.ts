// One session another agent tool recorded, turned into a session of the
// program: resumed natively in the tool's own harness with its history shown
// as context, or replayed as labelled read-only history into any harness.
// Nothing runs while importing.

import { invoke } from "../bridge/core";
import { readTextFile } from "../harness/client";
import { newSession, type Session } from "../workspace";
import { isObj } from "../harness/pick";

export interface ImportRecord {
  id: string;
  title: string;
  updatedAt?: string | null;
  messageCount: number;
  source: string;
  cwd: string;
  file: string;
}

export interface ExternalWorkspace {
  workspacePath: string;
  sessionCount: number;
  sources: string[];
  sessions: ImportRecord[];
}

export const EXTERNAL_SOURCE_LABELS: Record<string, string> = { claude: "Claude", codex: "Codex", opencode: "OpenCode", zcode: "ZCode", cline: "Cline", antigravity: "Antigravity" };
export const NATIVE_RESUME_HARNESS: Record<string, string | undefined> = { claude: "claude", codex: "codex", opencode: "opencode", zcode: undefined, cline: "cline", antigravity: "antigravity-cli" };
export const READABLE_SOURCES = new Set(["claude", "codex", "opencode", "zcode", "cline"]);
export const IMPORT_TURN_LIMIT = 200;
export const TURN_TEXT_LIMIT = 4000;
export const IMPORT_TITLE_LIMIT = 80;
export const HISTORY_BANNER =
  "Imported history — read-only, not re-executable. Approvals, live tool results, attachments, absolute paths, and model-specific blocks did not transfer; only the conversation text did.";
export const NO_TURNS = "No replayable turns found in transcript";

export const sourceLabel = (source: string) => EXTERNAL_SOURCE_LABELS[source] ?? source;

export interface ImportedTurn {
  role: "user" | "assistant";
  text: string;
  toolCalls: string[];
  timestamp?: string;
}

const codePoints = (t: string) => [...t];

export function clampTurnText(text: string): string {
  const t = text.trim();
  const points = codePoints(t);
  return points.length > TURN_TEXT_LIMIT ? `${points.slice(0, TURN_TEXT_LIMIT).join("")}… [truncated]` : t;
}

export function cleanImportTitle(title: string): string {
  const t = title.replace(/\s+/g, " ").trim();
  const points = codePoints(t);
  return points.length > IMPORT_TITLE_LIMIT ? `${points.slice(0, IMPORT_TITLE_LIMIT).join("")}…` : t;
}

type Json = Record<string, unknown>;
const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";
const isoOf = (ms: unknown) => (typeof ms === "number" && ms > 0 ? new Date(ms).toISOString() : undefined);

function turn(role: unknown, texts: string[], tools: string[], timestamp?: string): ImportedTurn | null {
  if (role !== "user" && role !== "assistant") return null;
  if (!texts.length && !tools.length) return null;
  const text = clampTurnText(texts.length ? texts.join("\n\n") : tools.map((t) => `[tool: ${t}]`).join("\n"));
  return { role, text, toolCalls: tools, ...(timestamp ? { timestamp } : {}) };
}

function jsonLines(text: string): Json[] {
  const out: Json[] = [];
  for (const raw of text.split("\n")) {
    const line = raw.replace(/\r$/, "").trim();
    if (!line) continue;
    try {
      const v = JSON.parse(line);
      if (isObj(v)) out.push(v);
    } catch {
      // not a record
    }
  }
  return out;
}

function parseJson(text: string): Json | null {
  try {
    const v = JSON.parse(text);
    return isObj(v) ? v : null;
  } catch {
    return null;
  }
}

function claudeContent(content: unknown, texts: string[], tools: string[]): void {
  if (nonBlank(content)) {
    texts.push(content.trim());
    return;
  }
  if (!Array.isArray(content)) return;
  for (const item of content) {
    if (nonBlank(item)) texts.push(item.trim());
    else if (isObj(item)) {
      if (item.type === "text" && nonBlank(item.text)) texts.push(item.text.trim());
      else if (item.type === "tool_use" && typeof item.name === "string") tools.push(item.name);
      else if (item.type === "tool_result") claudeContent(item.content, texts, tools);
    }
  }
}

export function parseClaudeTurns(text: string): ImportedTurn[] {
  const out: ImportedTurn[] = [];
  for (const r of jsonLines(text)) {
    if (r.isSidechain === true || (r.type !== "user" && r.type !== "assistant") || !isObj(r.message)) continue;
    const texts: string[] = [];
    const tools: string[] = [];
    claudeContent(r.message.content, texts, tools);
    const t = turn(r.type, texts, tools, typeof r.timestamp === "string" ? r.timestamp : undefined);
    if (t) out.push(t);
  }
  return out;
}

export function parseCodexTurns(text: string): ImportedTurn[] {
  const out: ImportedTurn[] = [];
  for (const r of jsonLines(text)) {
    const p = r.payload;
    if (r.type !== "response_item" || !isObj(p) || p.type !== "message" || (p.role !== "user" && p.role !== "assistant")) continue;
    const texts: string[] = [];
    const tools: string[] = [];
    const wanted = p.role === "user" ? "input_text" : "output_text";
    for (const item of Array.isArray(p.content) ? p.content : []) {
      if (!isObj(item)) continue;
      if (item.type === wanted && nonBlank(item.text)) texts.push(item.text.trim());
      else if (item.type === "function_call" && typeof item.name === "string") tools.push(item.name);
    }
    const t = turn(p.role, texts, tools, typeof r.timestamp === "string" ? r.timestamp : undefined);
    if (t) out.push(t);
  }
  return out;
}

export function parseClineTurns(text: string): ImportedTurn[] {
  const doc = parseJson(text);
  if (!doc || !Array.isArray(doc.messages)) return [];
  const out: ImportedTurn[] = [];
  for (const m of doc.messages) {
    if (!isObj(m) || (m.role !== "user" && m.role !== "assistant") || !Array.isArray(m.content)) continue;
    const texts: string[] = [];
    for (const item of m.content) {
      if (!isObj(item) || item.type !== "text" || typeof item.text !== "string") continue;
      const kept = item.text.replace(/<user_input[^>]*>/g, "").replace(/<\/user_input>/g, "").trim();
      if (kept) texts.push(kept);
    }
    if (!texts.length) continue;
    const t = turn(m.role, texts, [], isoOf(m.ts));
    if (t) out.push(t);
  }
  return out;
}

export function parseExportedTurns(text: string): ImportedTurn[] {
  const doc = parseJson(text);
  if (!doc || !Array.isArray(doc.messages)) return [];
  const out: ImportedTurn[] = [];
  for (const m of doc.messages) {
    if (!isObj(m) || (m.role !== "user" && m.role !== "assistant")) continue;
    const texts: string[] = [];
    const tools: string[] = [];
    for (const part of Array.isArray(m.parts) ? m.parts : []) {
      if (!isObj(part)) continue;
      if ((part.type === "text" || part.type === "reasoning") && nonBlank(part.text)) texts.push(part.text.trim());
      else if (part.type === "tool") {
        const name = typeof part.tool === "string" ? part.tool : typeof part.name === "string" ? part.name : "";
        if (name) tools.push(name);
      }
    }
    const t = turn(m.role, texts, tools, isoOf(m.time));
    if (t) out.push(t);
  }
  return out;
}

export const clineMessagesPath = (file: string) => (file.endsWith(".json") ? `${file.slice(0, -".json".length)}.messages.json` : `${file}.messages.json`);

export async function scanExternalSessions(sinceDays: number, limit: number): Promise<ExternalWorkspace[]> {
  const answer = await invoke<unknown>("scan_external_sessions", { sinceDays, limit });
  return Array.isArray(answer) ? answer.filter((w): w is ExternalWorkspace => isObj(w) && typeof w.workspacePath === "string" && Array.isArray(w.sessions)) : [];
}

export const readExternalTranscript = (source: string, sessionId: string) => invoke<string>("read_external_transcript", { source, sessionId });

export interface ImportSources {
  readText(path: string): Promise<string>;
  readExported(source: string, id: string): Promise<string>;
}

const commands: ImportSources = { readText: readTextFile, readExported: readExternalTranscript };

export async function loadImportTurns(r: ImportRecord, sources: ImportSources = commands): Promise<ImportedTurn[]> {
  if (r.source === "opencode" || r.source === "zcode") return parseExportedTurns(await sources.readExported(r.source, r.id));
  if (r.source === "cline") return parseClineTurns(await sources.readText(clineMessagesPath(r.file)));
  const text = await sources.readText(r.file);
  return r.source === "codex" ? parseCodexTurns(text) : parseClaudeTurns(text);
}

export interface ImportedHistory {
  blocks: Session["blocks"];
  truncated: boolean;
  turnCount: number;
  summary: string;
}

function summary(r: ImportRecord, turns: readonly ImportedTurn[], truncated: boolean, mode: "replay" | "resume"): string {
  const users = turns.filter((t) => t.role === "user");
  const tools = [...new Set(turns.flatMap((t) => t.toolCalls))].slice(0, 5);
  const words = (users[0]?.text ?? "").split(/\s+/).filter(Boolean).slice(0, 24).join(" ");
  const n = turns.length;
  return [
    mode === "replay" ? `Imported ${n} turns (${users.length} from you) from ${r.source} session "${r.title}".` : `Resuming ${sourceLabel(r.source)} session "${r.title}" (${n} turns, ${users.length} from you).`,
    words ? `It started with: ${words}.` : "",
    tools.length ? `Tools used there: ${tools.join(", ")}.` : "",
    truncated ? `Only the most recent ${IMPORT_TURN_LIMIT} turns were kept.` : "",
    mode === "replay" ? "Ask me to continue the work; I don't share its live state." : "If the resumed chat already remembers this, delete this draft — otherwise send it so the agent recovers context.",
  ]
    .filter(Boolean)
    .join(" ");
}

export const replaySummary = (r: ImportRecord, turns: readonly ImportedTurn[], truncated: boolean) => summary(r, turns, truncated, "replay");
export const resumeSummary = (r: ImportRecord, turns: readonly ImportedTurn[], truncated: boolean) => summary(r, turns, truncated, "resume");

const uuid = () => crypto.randomUUID();

export function buildImportedHistory(r: ImportRecord, turns: readonly ImportedTurn[], mode: "replay" | "resume"): ImportedHistory {
  const truncated = turns.length > IMPORT_TURN_LIMIT;
  const kept = truncated ? turns.slice(-IMPORT_TURN_LIMIT) : turns;
  const blocks: Session["blocks"] = [{ id: uuid(), role: "system", text: HISTORY_BANNER }];
  for (const t of kept) {
    const at = t.timestamp ? Date.parse(t.timestamp) : NaN;
    blocks.push({ id: uuid(), role: t.role, text: t.text, ...(Number.isFinite(at) && at !== 0 ? { startedAt: at } : {}) });
  }
  if (truncated) blocks.push({ id: uuid(), role: "system", text: `Showing the most recent ${IMPORT_TURN_LIMIT} of ${turns.length} turns. Older history was not imported.` });
  return { blocks, truncated, turnCount: turns.length, summary: mode === "resume" ? resumeSummary(r, turns, truncated) : replaySummary(r, turns, truncated) };
}

export async function loadImportedHistory(r: ImportRecord, mode: "replay" | "resume", sources?: ImportSources): Promise<ImportedHistory> {
  const turns = await loadImportTurns(r, sources);
  if (!turns.length) throw new Error(NO_TURNS);
  return buildImportedHistory(r, turns, mode);
}

function fresh(r: ImportRecord, harness: string): Session {
  const s = newSession({ harness: harness as Session["harness"], cwd: r.cwd.trim() || "~", runtimeMode: "supervised" });
  const title = cleanImportTitle(r.title);
  if (title) s.title = title;
  return s;
}

export function buildReplaySession(r: ImportRecord, history: ImportedHistory, harness: string): Session {
  return { ...fresh(r, harness), blocks: history.blocks, composerSeed: history.summary };
}

export type Bind = (harness: string, sessionId: string, nativeId: string, cwd: string, accountId: string) => void;

export function buildNativeResumeSession(r: ImportRecord, bind: Bind): Session {
  const harness = NATIVE_RESUME_HARNESS[r.source];
  if (!harness) throw new Error(`No native resume harness for source "${r.source}"`);
  const nativeId = r.id.trim();
  if (!nativeId) throw new Error("Cannot resume a session without a native id");
  const s = { ...fresh(r, harness), providerSessionId: nativeId };
  bind(harness, s.id, nativeId, s.cwd, "default");
  return s;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export async function importExternalSession(r: ImportRecord, mode: "native" | "replay", replayHarness: string, bind: Bind, sources?: ImportSources): Promise<Session> {
  if (mode === "replay") return buildReplaySession(r, await loadImportedHistory(r, "replay", sources), replayHarness);
  const s = buildNativeResumeSession(r, bind);
  if (!READABLE_SOURCES.has(r.source)) {
    s.blocks = [{ id: uuid(), role: "system", text: `History preview isn't available for ${sourceLabel(r.source)} — its store can only be resumed, not read. Send your first message and the original conversation continues where you left off.` }];
    return s;
  }
  try {
    const history = await loadImportedHistory(r, "resume", sources);
    return { ...s, blocks: history.blocks, composerSeed: history.summary };
  } catch (e) {
    return { ...s, blocks: [{ id: uuid(), role: "system", text: `Could not load prior history (${errorText(e)}). The native conversation still resumes when you send your first message.` }] };
  }
}
