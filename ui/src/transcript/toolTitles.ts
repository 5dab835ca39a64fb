// Every tool call shown the same way: a short verb-and-object title and a
// preview of the file, the search or the first changed lines.
import { classifyShellCommand, unwrapShellCommand } from "./shellClassify";
import { isObj, type Obj } from "../harness/pick";

export { classifyShellCommand } from "./shellClassify";

export interface PreviewLine {
  number?: number;
  kind: "add" | "del" | "context";
  text: string;
}

export interface ToolPreview {
  kind?: "read" | "write" | "search" | "shell";
  title?: string;
  path?: string;
  fileName?: string;
  startLine?: number;
  additions?: number;
  deletions?: number;
  contentOnly?: boolean;
  query?: string;
  lines?: PreviewLine[];
  output?: string;
}

const str = (v: unknown): string => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

const GENERIC = new Set([
  "tool", "shell", "bash", "execute", "command", "skill", "read", "edit", "search", "find", "grep", "glob", "fetch", "other",
  "write", "delete", "move", "think", "run", "list", "working", "reading", "editing", "searching", "writing", "running",
  "listing", "fetching", "thinking", "deleting", "moving", "read file", "edit file", "write file", "run command",
  "ran command", "unnamed",
]);

export function isGenericToolWord(text: unknown): boolean {
  const t = str(text).trim().toLowerCase();
  if (!t) return false;
  return GENERIC.has(t) || /^mcp:\s*tool$/.test(t);
}

/** True when a title is only a generic tool word or phrase ("tool", "run command"). */
export const isGenericToolTitle = isGenericToolWord;

const startsWord = (title: string, words: string[]) => {
  const t = title.trim().toLowerCase();
  return words.some((w) => t === w || t.startsWith(w + " ") || t.startsWith(w + ":"));
};

function kindTest(kinds: string[], titleWords: string[], previewKind?: string) {
  return (kind?: unknown, title?: unknown, preview?: { kind?: string }) => {
    if (previewKind && preview?.kind === previewKind) return true;
    const k = str(kind).trim().toLowerCase();
    if (kinds.includes(k)) return true;
    if (k === "" || k === "other") return startsWord(str(title), titleWords);
    return false;
  };
}

export const isWriteCall = kindTest(["edit", "write", "delete", "move"], ["edit", "write", "delete", "update"], "write");
export const isReadCall = kindTest(["read"], ["read"], "read");
export const isSearchCall = kindTest(["search"], ["find", "search", "grep", "glob"], "search");
export const isShellCall = kindTest(["execute", "shell", "bash"], ["bash", "shell", "run", "running", "run command", "running command"]);
export const isSkillCall = kindTest(["skill", "skills"], ["skill"]);
export const isAgentCall = kindTest(["agent", "task", "subagent"], ["agent", "task", "subagent"]);

export function defaultToolTitle(kind: unknown): string {
  const k = str(kind).trim().toLowerCase();
  switch (k) {
    case "read": return "Read";
    case "edit": return "Edit";
    case "delete": return "Delete";
    case "move": return "Move";
    case "search": return "Find";
    case "execute": case "shell": case "bash": return "Shell";
    case "skill": return "Skill";
    case "agent": case "task": case "subagent": return "Subagent";
    case "think": return "Think";
    case "fetch": return "Fetch";
    case "": case "other": return "Working";
    default: return str(kind).trim().replace(/^_/, "").replace(/[_-]+/g, " ");
  }
}

export function fileNameOf(path: string): string {
  const parts = path.replace(/\\/g, "/").replace(/\/+$/, "").split("/");
  return parts[parts.length - 1] || path;
}

export function looksLikePath(value: unknown): boolean {
  const t = str(value).trim();
  if (!t || t.length > 400 || /[\r\n]/.test(t) || isGenericToolWord(t)) return false;
  if (t.startsWith("//") || t.startsWith("/*") || t.startsWith("*") || /^https?:/i.test(t)) return false;
  if (t.startsWith("file://")) return true;
  if (/^\/[^/\s]/.test(t) && t.length < 512) return true;
  if (/^[A-Za-z]:[\\/]/.test(t)) return true;
  if (t.includes("/")) return true;
  return /\.[A-Za-z0-9]{1,8}$/.test(t);
}

function cleanPath(p: string): string {
  if (p.startsWith("file://")) {
    try {
      return decodeURIComponent(p.slice(7));
    } catch {
      return p.slice(7);
    }
  }
  return p;
}

function parseJsonText(v: unknown): unknown {
  if (typeof v === "string") {
    const t = v.trim();
    if (t.startsWith("{") || t.startsWith("[")) {
      try {
        return JSON.parse(t);
      } catch {
        return undefined;
      }
    }
  }
  return v;
}

const NESTED_INPUT_KEYS = ["arguments", "args", "params", "input", "rawInput", "raw_input"];

function collectInputs(descriptors: unknown[]): Obj[] {
  const out: Obj[] = [];
  const seen = new Set<Obj>();
  const visit = (v: unknown) => {
    const parsed = parseJsonText(v);
    if (!isObj(parsed) || seen.has(parsed)) return;
    seen.add(parsed);
    out.push(parsed);
    for (const k of NESTED_INPUT_KEYS) if (k in parsed) visit(parsed[k]);
  };
  for (const d of descriptors) visit(d);
  return out;
}

const PATH_KEYS = ["path", "filePath", "file_path", "targetFile", "target_file", "relative_workspace_path", "relativeWorkspacePath", "uri", "file", "absolutePath"];
const SKIP_SEARCH_KEYS = new Set([
  "toolCallId", "tool_call_id", "sessionUpdate", "status", "kind", "title", "content", "text", "rawOutput", "raw_output",
  "output", "result", "cwd", "workingDirectory", "working_directory",
]);
const QUERY_KEYS = ["pattern", "query", "glob", "glob_pattern", "globPattern", "search_term", "searchTerm", "regex"];

function firstText(inputs: Obj[], keys: string[]): string | undefined {
  for (const input of inputs) {
    for (const k of keys) {
      const v = input[k];
      if (typeof v === "string" && v.trim()) return v;
    }
  }
  return undefined;
}

function deepPath(v: unknown, depth: number): string | undefined {
  if (depth > 5) return undefined;
  if (typeof v === "string") return looksLikePath(v) ? v : undefined;
  if (Array.isArray(v)) {
    for (const x of v) {
      const p = deepPath(x, depth + 1);
      if (p) return p;
    }
    return undefined;
  }
  if (isObj(v)) {
    for (const [k, x] of Object.entries(v)) {
      if (SKIP_SEARCH_KEYS.has(k)) continue;
      const p = deepPath(x, depth + 1);
      if (p) return p;
    }
  }
  return undefined;
}

interface Diff {
  lines: PreviewLine[];
  additions: number;
  deletions: number;
  path?: string;
}

function windowLines(all: PreviewLine[]): PreviewLine[] {
  const first = all.findIndex((l) => l.kind !== "context");
  const start = first <= 0 ? 0 : first - 1;
  return all.slice(start, start + 6).map((l) => ({ ...l, text: l.text.length > 120 ? l.text.slice(0, 119) + "…" : l.text }));
}

export function parseUnifiedDiff(patch: string): Diff {
  const text = patch.replace(/\r\n/g, "\n");
  let path: string | undefined;
  let gitSecond: string | undefined;
  const all: PreviewLine[] = [];
  let additions = 0;
  let deletions = 0;
  let n = 0;
  for (const line of text.split("\n")) {
    const hunk = /^@@ -\d+(?:,\d+)? \+(\d+)/.exec(line);
    if (hunk) {
      n = Number(hunk[1]);
      continue;
    }
    if (line.startsWith("diff --git ")) {
      const m = /^diff --git (\S+) (\S+)/.exec(line);
      if (m) gitSecond = m[2].replace(/^b\//, "");
      continue;
    }
    if (line.startsWith("+++ ")) {
      const name = line.slice(4).trim().replace(/^b\//, "");
      if (name !== "/dev/null") path = name;
      continue;
    }
    if (line.startsWith("diff ") || line.startsWith("index ") || line.startsWith("--- ")) continue;
    if (line.startsWith("+")) {
      all.push({ number: n, kind: "add", text: line.slice(1) });
      n++;
      additions++;
    } else if (line.startsWith("-")) {
      all.push({ number: n, kind: "del", text: line.slice(1) });
      deletions++;
    } else if (line.startsWith("\\")) {
      continue;
    } else if (n > 0) {
      all.push({ number: n, kind: "context", text: line.startsWith(" ") ? line.slice(1) : line });
      n++;
    }
  }
  if (!path && gitSecond && gitSecond !== "/dev/null") path = gitSecond;
  return { lines: windowLines(all), additions, deletions, path };
}

function splitLines(t: string): string[] {
  const lines = t.replace(/\r\n/g, "\n").split("\n");
  if (lines.length && lines[lines.length - 1] === "") lines.pop();
  return lines;
}

export function diffTexts(oldText: string | undefined, newText: string, numbered = true): Diff {
  const b = splitLines(newText);
  const all: PreviewLine[] = [];
  let additions = 0;
  let deletions = 0;
  if (!oldText) {
    b.forEach((text, i) => all.push({ number: i + 1, kind: "add", text }));
    additions = b.length;
  } else {
    const a = splitLines(oldText);
    let i = 0;
    let j = 0;
    while (i < a.length || j < b.length) {
      if (i < a.length && j < b.length && a[i] === b[j]) {
        all.push({ number: j + 1, kind: "context", text: b[j] });
        i++;
        j++;
        continue;
      }
      let synced = false;
      outer: for (let da = 0; da <= 8; da++) {
        for (let db = 0; db <= 8; db++) {
          if (da === 0 && db === 0) continue;
          if (i + da < a.length && j + db < b.length && a[i + da] === b[j + db]) {
            for (let k = 0; k < da; k++) {
              all.push({ number: i + k + 1, kind: "del", text: a[i + k] });
              deletions++;
            }
            for (let k = 0; k < db; k++) {
              all.push({ number: j + k + 1, kind: "add", text: b[j + k] });
              additions++;
            }
            i += da;
            j += db;
            synced = true;
            break outer;
          }
        }
      }
      if (synced) continue;
      if (i < a.length) {
        all.push({ number: i + 1, kind: "del", text: a[i] });
        deletions++;
        i++;
      } else {
        all.push({ number: j + 1, kind: "add", text: b[j] });
        additions++;
        j++;
      }
    }
  }
  const lines = windowLines(all);
  if (!numbered) for (const l of lines) delete l.number;
  return { lines, additions, deletions };
}

function previewKindOf(kind: string, title: string, hasDiff: boolean, hasPath: boolean): ToolPreview["kind"] {
  if (kind === "read") return "read";
  if (kind === "search") return "search";
  if (["edit", "write", "delete", "move"].includes(kind)) return "write";
  if (kind === "execute" || kind === "shell") return "shell";
  if (hasDiff || startsWord(title, ["edit", "write", "delete", "update"])) return "write";
  if (startsWord(title, ["find", "search", "grep", "glob"])) return "search";
  if (startsWord(title, ["read"]) || hasPath) return "read";
  return "shell";
}

function contentItems(d: Obj | undefined): Obj[] {
  if (!d) return [];
  const c = d.content;
  if (Array.isArray(c)) return c.filter(isObj);
  return isObj(c) ? [c] : [];
}

function locationPath(d: Obj | undefined): { path?: string; line?: number } {
  if (!d) return {};
  const locs = d.locations ?? d.location;
  const list = Array.isArray(locs) ? locs : locs !== undefined ? [locs] : [];
  let path: string | undefined;
  let line: number | undefined;
  for (const l of list) {
    if (typeof l === "string" && !path) path = l;
    else if (isObj(l)) {
      const p = str(l.path ?? l.filePath ?? l.uri ?? l.file);
      if (p && !path) path = p;
      if (line === undefined && typeof l.line === "number" && l.line > 0) line = l.line;
    }
  }
  return { path, line };
}

export function buildToolPreview(update: Obj | undefined, call?: Obj | undefined): ToolPreview | undefined {
  const title = str(update?.title) || str(call?.title) || str(update?.name) || str(call?.name);
  const kind = (str(update?.kind) || str(call?.kind)).toLowerCase();
  const inputs = collectInputs([update, call].filter(Boolean));
  let diff: Diff | undefined;
  let oldNew: { old?: string; new: string; path?: string } | undefined;
  let contentPath: string | undefined;
  for (const item of [...contentItems(update), ...contentItems(call)]) {
    if (!contentPath) {
      const p = str(item.path) || (Array.isArray(item.changes) && isObj(item.changes[0]) ? str((item.changes[0] as Obj).path) : "");
      if (p) contentPath = p;
    }
    if (item.type !== "diff" || diff || oldNew) continue;
    const patch = str(item.patch) || str(item.text);
    if (patch.startsWith("diff --git") || patch.startsWith("@@ ")) diff = parseUnifiedDiff(patch);
    else {
      const nt = item.newText ?? item.new_text;
      if (typeof nt === "string") oldNew = { old: str(item.oldText ?? item.old_text) || undefined, new: nt, path: str(item.path) || undefined };
    }
  }
  const loc = { ...locationPath(call), ...Object.fromEntries(Object.entries(locationPath(update)).filter(([, v]) => v !== undefined)) };
  let path =
    loc.path ||
    firstText(inputs, PATH_KEYS) ||
    diff?.path ||
    oldNew?.path ||
    contentPath ||
    deepPath([update, call].filter(Boolean), 0);
  if (!path) {
    const m = /^(?:Read|Edit|Write|Delete|Update)\s+(?:file\s+)?(.+)$/i.exec(title.trim());
    if (m && looksLikePath(m[1])) path = m[1].trim();
  }
  if (path) path = cleanPath(path);
  let startLine = loc.line;
  if (startLine === undefined) {
    for (const input of inputs) {
      const v = input.line ?? input.offset;
      const n = typeof v === "number" ? v : typeof v === "string" && /^\d+$/.test(v) ? Number(v) : undefined;
      if (n !== undefined) {
        startLine = n;
        break;
      }
    }
  }
  const query = firstText(inputs, QUERY_KEYS);
  const pkind = previewKindOf(kind, title, !!(diff || oldNew), !!path);
  const base = (k: ToolPreview["kind"]): ToolPreview => {
    const p: ToolPreview = { kind: k };
    if (title) p.title = title;
    if (path) {
      p.path = path;
      p.fileName = fileNameOf(path);
    }
    return p;
  };
  if (pkind === "search" || (query && pkind !== "write" && kind !== "read" && !startsWord(title, ["read"]))) {
    const p: ToolPreview = { kind: "search" };
    if (title) p.title = title;
    if (query) p.query = query;
    return p;
  }
  if (pkind === "shell") {
    let command: string | undefined;
    for (const input of inputs) {
      for (const k of ["command", "cmd", "script"]) {
        const v = input[k];
        if (typeof v === "string" && v.trim()) command = v;
        else if (Array.isArray(v) && v.every((x) => typeof x === "string") && v.length) command = v.join(" ");
        if (command) break;
      }
      if (command) break;
    }
    const c = command ? classifyShellCommand(command) : undefined;
    if (!c) return undefined;
    const p: ToolPreview = { kind: "shell" };
    if (title) p.title = title;
    if (c.path) {
      p.path = c.path;
      p.fileName = fileNameOf(c.path);
    }
    if (c.verb === "Find" && c.query) {
      p.query = c.query;
      return p;
    }
    if (!c.path) return undefined;
    if (c.startLine) p.startLine = c.startLine;
    return p;
  }
  if (pkind === "write") {
    let d = diff ?? (oldNew ? diffTexts(oldNew.old, oldNew.new) : undefined);
    if (!d) {
      const pairs: [string, string][] = [["old_string", "new_string"], ["oldText", "newText"], ["old_text", "new_text"], ["oldString", "newString"]];
      for (const input of inputs) {
        const pair = pairs.find(([o, n]) => typeof input[o] === "string" && typeof input[n] === "string");
        if (pair) {
          d = diffTexts(input[pair[0]] as string, input[pair[1]] as string, false);
          break;
        }
      }
    }
    if (d) {
      const p = base("write");
      p.lines = d.lines;
      p.additions = d.additions;
      p.deletions = d.deletions;
      return p;
    }
    const descriptors = new Set([update, call]);
    const withContent = inputs.find((i) => !descriptors.has(i) && typeof i.content === "string");
    if (withContent && (kind === "write" || startsWord(title, ["write"]))) {
      const p = base("write");
      p.contentOnly = true;
      p.lines = splitLines(withContent.content as string).slice(0, 6).map((text, i) => ({
        number: i + 1,
        kind: "context" as const,
        text: text.length > 120 ? text.slice(0, 119) + "…" : text,
      }));
      return p;
    }
  }
  if (path || pkind === "read" || pkind === "write") {
    const p = base(pkind);
    if (startLine !== undefined) p.startLine = startLine;
    return p;
  }
  return undefined;
}

export function mergeToolPreview(newer: ToolPreview | undefined, older: ToolPreview | undefined): ToolPreview | undefined {
  if (!newer) return older;
  if (!older) return newer;
  const out: ToolPreview = {};
  out.kind = newer.kind ?? older.kind;
  for (const k of ["path", "fileName", "query", "output"] as const) {
    const v = newer[k] ?? older[k];
    if (v !== undefined) out[k] = v;
  }
  const title = [newer.title, older.title].find((t) => t && !isGenericToolWord(t)) ?? newer.title ?? older.title;
  if (title !== undefined) out.title = title;
  for (const k of ["startLine", "additions", "deletions"] as const) {
    const v = newer[k] ?? older[k];
    if (v !== undefined) out[k] = v;
  }
  const noLines = (p: ToolPreview) => p.kind === "read" || p.kind === "search";
  if (newer.lines && newer.lines.length && !noLines(newer)) {
    out.lines = newer.lines;
    if (newer.contentOnly) out.contentOnly = true;
  } else if (older.lines && !noLines(older) && !noLines(out)) {
    out.lines = older.lines;
    if (older.contentOnly) out.contentOnly = true;
  }
  return out;
}

function capitalise(words: string): string {
  return words.replace(/\b([a-z])/g, (m) => m.toUpperCase());
}

export function subagentTitle(input: unknown, fallback?: string): string {
  const i = isObj(input) ? input : {};
  const d = str(i.description).trim() || str(i.task).trim();
  if (d) return d;
  const type = str(i.subagent_type ?? i.subagentType ?? i.agent_type ?? i.agentType ?? i.agent).trim();
  if (type) {
    const words = capitalise(type.replace(/[_-]+/g, " "));
    return /subagent/i.test(words) ? words : `${words} subagent`;
  }
  const f = (fallback ?? "").trim();
  if (f && !isGenericToolWord(f) && !/^(agent|task|subagent)$/i.test(f)) return f;
  return "Subagent";
}

function relativeTo(path: string, cwd?: string): string {
  if (!cwd) return path;
  const base = cwd.replace(/\\/g, "/").replace(/\/+$/, "");
  const p = path.replace(/\\/g, "/");
  if (!base) return path;
  if (p === base) return fileNameOf(base);
  if (p.startsWith(base + "/")) return p.slice(base.length + 1);
  return path;
}

export interface TitleInput {
  kind?: string;
  title?: string;
  path?: string;
  query?: string;
  previewKind?: string;
  command?: string;
  skill?: string;
  cwd?: string;
}

const stripWord = (title: string, words: RegExp) => title.trim().replace(words, "").trim();

export function toolCallTitle(input: TitleInput): string {
  const kind = str(input.kind).toLowerCase();
  const title = str(input.title).trim();
  const preview = input.previewKind ? { kind: input.previewKind } : undefined;
  if (isAgentCall(kind, title) && ["agent", "task", "subagent"].includes(kind)) {
    const rest = stripWord(title, /^(agent|task|subagent)\b[:\s]*/i);
    return !rest || isGenericToolWord(rest) ? "Subagent" : rest;
  }
  const shellish = input.previewKind === "shell" || ["execute", "shell", "bash"].includes(kind);
  const nonSkillKinds = shellish || isReadCall(kind, title, preview) || isSearchCall(kind, title, preview) || isWriteCall(kind, title, preview);
  if (["skill", "skills"].includes(kind) || (input.skill && !nonSkillKinds)) {
    if (input.skill) return `Skill /${input.skill.replace(/^\/+/, "")}`;
    const rest = stripWord(title, /^skills?\b[:\s]*/i);
    return rest || "Skill";
  }
  if (shellish) {
    const verbTitle = /^(read|find|list|edit|write)\s+(.+)$/i.exec(title);
    if (verbTitle) {
      const verb = verbTitle[1][0].toUpperCase() + verbTitle[1].slice(1).toLowerCase();
      if (verb === "Find") return `Find ${input.query ?? verbTitle[2]}`;
      return `${verb} ${input.path ?? verbTitle[2]}`;
    }
    const command = input.command ?? title.replace(/^(bash|shell|execute|run|command)\s*:\s*/i, "");
    const c = command ? classifyShellCommand(command) : undefined;
    if (c) {
      if (c.verb === "Find" && c.query && !c.path) return `Find ${c.query}`;
      if (c.verb === "Find" && c.query) return `Find ${c.query}`;
      const path = input.path ?? (c.path ? relativeTo(c.path, input.cwd) : undefined);
      if (path) return `${c.verb} ${path}`;
    }
    const firstLine = unwrapShellCommand(command ?? "").split(/\r?\n/)[0]?.trim();
    if (firstLine) return firstLine;
    if (title && !isGenericToolWord(title)) return title;
    return "Shell";
  }
  if (!input.path && /^(list|write|edit|run|delete|move|fetch)\s+\S/i.test(title)) return title;
  if (isReadCall(kind, title, preview)) {
    if (input.path) return `Read ${input.path}`;
    const rest = stripWord(title, /^(read|reading)\b\s*(file\b)?\s*/i);
    return rest && !isGenericToolWord(rest) ? `Read ${rest}` : "Read";
  }
  if (isSearchCall(kind, title, preview)) {
    if (input.query) return `Find ${input.query}`;
    const rest = stripWord(title, /^(find|finding|search|searching|grep|grepping|glob|globbing)\b\s*/i);
    return rest && !isGenericToolWord(rest) ? `Find ${rest}` : "Find";
  }
  return title;
}

const SKILL_KEYS = ["skill", "skill_name", "skillName", "skill_id", "skillId"];

export function rawToolCallTitle(name: string, kind: string | undefined, input: unknown): string {
  const lower = name.toLowerCase();
  if (["agent", "task", "subagent"].includes(lower) || ["agent", "task", "subagent"].includes(str(kind).toLowerCase())) {
    return subagentTitle(input, name);
  }
  const i = isObj(input) ? input : {};
  const preview = buildToolPreview({ title: name, name, kind, input: i });
  let skill = SKILL_KEYS.map((k) => str(i[k])).find((v) => v.trim());
  if (!skill && typeof i.name === "string" && /^[A-Za-z0-9_:.-]{1,80}$/.test(i.name)) skill = i.name;
  const commandValue = i.command ?? i.cmd;
  const command = typeof commandValue === "string" ? commandValue : Array.isArray(commandValue) ? commandValue.join(" ") : undefined;
  const title = toolCallTitle({
    kind,
    title: name,
    command,
    skill: ["skill", "skills"].includes(str(kind).toLowerCase()) || /skill/i.test(name) ? skill : undefined,
    path: preview?.path,
    query: preview?.query,
    previewKind: preview?.kind,
  });
  return title || name;
}

/** The display title of a tool call from its name, kind and input object. */
export const buildToolTitle = rawToolCallTitle;

// The display title of a tool block.
export function toolBlockTitle(kind: string | undefined, title: string, preview: ToolPreview | undefined, cwd?: string): string {
  const path = preview?.path ? relativeTo(preview.path, cwd) : preview?.fileName;
  const classified = toolCallTitle({ kind, title, path, query: preview?.query, previewKind: preview?.kind, cwd });
  return classified || title || defaultToolTitle(kind);
}
