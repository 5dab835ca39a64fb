// Recognising the agent's own calls of this program's app client in a
// transcript: the command is split into words as a POSIX shell would, and
// only "{program} app {action}" followed by the client's flag pairs counts.
// Anything a shell would treat specially (pipes, redirections, expansions)
// makes it something else.

import type { TranscriptBlock as Block } from "./reducer";

/** The label of each action a transcript names; actions without one are shown as plain commands. */
export const APP_ACTION_LABELS: Readonly<Record<string, string>> = {
  "session_manager.list": "List Session Manager cards",
  "session_manager.read": "Read a Session Manager Todo",
  "session_manager.write": "Save a Session Manager Todo",
  "session_manager.start": "Start a Session Manager Todo",
  "session_manager.delete": "Delete a Session Manager Todo",
  "session_manager.remove": "Remove a Session Manager card",
  "session_manager.clear": "Clear terminal Session Manager cards",
  "models.list": "List models",
  "sessions.list": "List sessions",
  "sessions.read": "Read a session",
  "sessions.send": "Continue a session",
  "sessions.draft": "Save a draft",
  "sessions.start": "Start a session",
  "sessions.stop": "Stop a session",
  "sessions.archive": "Archive a session",
  "sessions.delete": "Delete a session",
  "folders.list": "List folders",
  "folders.move": "Move a session",
  "tasks.list": "List tasks",
  "tasks.read": "Read task",
  "tasks.write": "Save task",
  "tasks.delete": "Delete task",
  "clickup.lists": "List ClickUp lists",
  "clickup.tasks": "List ClickUp tasks",
  "clickup.create": "Create ClickUp task",
  "clickup.update": "Update ClickUp task",
  "activity.read": "Read activity",
  "whiteboard.draw": "Draw on the Whiteboard",
  "whiteboard.read": "Read the Whiteboard",
  "notes.list": "List notes",
  "notes.read": "Read a note",
  "notes.write": "Write a note",
  "artifacts.list": "List artifacts",
  "artifacts.read": "Read an artifact",
  "artifacts.write": "Write an artifact",
};

export interface AppCliCall {
  action: string;
  label: string;
  command: string;
}

const SPECIAL = new Set([";", "&", "|", "<", ">", "(", ")", "[", "]", "{", "}", "#"]);
const ESCAPABLE = new Set([" ", "\t", "'", '"', "\\", ";", "&", "|", "<", ">", "(", ")", "[", "]", "{", "}", "$", "`", "#"]);
const IN_DOUBLE = new Set(["\\", '"', "$", "`"]);

/** The words of a command as a POSIX shell splits them; null when the text does something a plain call would not. */
export function shellWords(text: string): string[] | null {
  const words: string[] = [];
  let word = "";
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === "\n" || ch === "\r") return null;
    if (ch === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) return null;
      word += text.slice(i + 1, end);
      inWord = true;
      i = end;
    } else if (ch === '"') {
      let j = i + 1;
      for (; j < text.length && text[j] !== '"'; j++) {
        const c = text[j];
        if (c === "$" || c === "`" || c === "\n") return null;
        if (c === "\\" && j + 1 < text.length && IN_DOUBLE.has(text[j + 1])) {
          word += text[j + 1];
          j++;
        } else word += c;
      }
      if (j >= text.length) return null;
      inWord = true;
      i = j;
    } else if (ch === "\\") {
      if (i + 1 >= text.length) return null;
      const next = text[i + 1];
      if (ESCAPABLE.has(next)) {
        word += next;
        i++;
      } else word += ch;
      inWord = true;
    } else if (ch === " " || ch === "\t") {
      if (inWord) words.push(word);
      word = "";
      inWord = false;
    } else if (ch === "$" || ch === "`" || SPECIAL.has(ch)) {
      return null;
    } else {
      word += ch;
      inWord = true;
    }
  }
  if (inWord) words.push(word);
  return words;
}

const RUN_PREFIX = /^\s*(?:run|ran|running)\s+(?:command\s*:\s*)?/i;
const SHELLS = /^(?:(?:ba|z|da|k)?sh)$/;

const isProgram = (word: string, executable: string) => (word.split(/[\\/]/).pop() ?? "").toLowerCase().replace(/\.exe$/, "") === executable;

/** The app call a command line makes, or nothing. A shell's "-c" wrapper (as agents run commands) is looked through. */
export function appCliCallOf(text: string, executable = "orvex"): AppCliCall | undefined {
  const command = text.trim().replace(RUN_PREFIX, "").trim();
  let words = shellWords(command);
  if (words && words.length === 3 && SHELLS.test(words[0].split(/[\\/]/).pop() ?? "") && /^-\w*c$/.test(words[1])) words = shellWords(words[2].trim());
  if (!words || words.length < 2 || !isProgram(words[0], executable) || words[1] !== "app") return undefined;
  const action = words[2] ?? "--help";
  const rest = words.slice(3);
  if (action === "help" || action === "--help" || action === "-h") return rest.length ? undefined : { action: "--help", label: "View CLI commands", command };
  const label = APP_ACTION_LABELS[action];
  if (!label || rest.length % 2) return undefined;
  for (let i = 0; i < rest.length; i += 2) if (!["--json", "--input", "--request-id"].includes(rest[i]) || rest[i + 1] === "") return undefined;
  return { action, label, command };
}

const isToolLike = (b: Block) => b.role === "tool" || b.role === "approval";

/** The command a tool or approval block shows: the shell preview's title, else the tool's title, else the text. */
function commandText(b: Block): string {
  const tool = (b.tool ?? {}) as { title?: unknown; preview?: { kind?: unknown; title?: unknown } };
  if (tool.preview?.kind === "shell" && typeof tool.preview.title === "string") return tool.preview.title;
  if (typeof tool.title === "string" && tool.title) return tool.title;
  return typeof b.text === "string" ? b.text : "";
}

/** The recognised app call of a tool or approval block. */
export function appCliCallLabel(b: Block): AppCliCall | undefined {
  return isToolLike(b) ? appCliCallOf(commandText(b)) : undefined;
}

/** "Using Orvex" / "Used Orvex" for a group whose every tool step is an app call. */
export function appCliTurnLabel(blocks: readonly Block[], streaming: boolean): string | undefined {
  if (blocks.some((b) => b.role === "system" || !!b.interjection)) return undefined;
  const tools = blocks.filter(isToolLike);
  if (!tools.length || !tools.every((b) => appCliCallLabel(b))) return undefined;
  return streaming ? "Using Orvex" : "Used Orvex";
}
