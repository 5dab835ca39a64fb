// What a fenced code block's info string says: a path with a start line, a
// path, or a language, and which language highlights it.

export interface FenceInfo {
  /** The language id used for highlighting. */
  language: string;
  /** The label shown when there is no path: the language as written. */
  label: string;
  path?: string;
  fileName?: string;
  startLine: number;
  lineNumbers: boolean;
}

const EXTENSION_LANGUAGE: Record<string, string> = {
  sh: "bash", zsh: "bash", py: "python", rb: "ruby", rs: "rust", ts: "typescript", js: "javascript",
  md: "markdown", yml: "yaml", cs: "csharp", cpp: "cpp", cc: "cpp", cxx: "cpp",
};

/** Names that mean "no language": shown as written, highlighted as JavaScript. */
export const PLAIN_TEXT_NAMES = new Set(["", "text", "plaintext", "txt"]);

const fileNameOf = (path: string) => path.split(/[\\/]/).pop() ?? path;

export function languageOfPath(path: string): string {
  const name = fileNameOf(path);
  if (/^dockerfile$/i.test(name)) return "dockerfile";
  if (/^makefile$/i.test(name)) return "makefile";
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return "text";
  const ext = name.slice(dot + 1).toLowerCase();
  return EXTENSION_LANGUAGE[ext] ?? ext;
}

export function parseFence(info: string | undefined, meta: string | undefined): FenceInfo {
  const raw = (info ?? "").trim();
  const metaText = meta ?? "";
  const lineNumbers = !/\bnoLineNumbers\b/.test(metaText);
  const ranged = /^(\d+):(\d+):(.+)$/.exec(raw);
  if (ranged) {
    const path = ranged[3];
    return { language: languageOfPath(path), label: raw, path, fileName: fileNameOf(path), startLine: Math.max(1, Number(ranged[1])), lineNumbers };
  }
  if (raw.includes("/") || raw.includes("\\")) {
    return { language: languageOfPath(raw), label: raw, path: raw, fileName: fileNameOf(raw), startLine: 1, lineNumbers };
  }
  const start = /\bstartLine=(\d+)/.exec(metaText);
  return { language: raw.toLowerCase(), label: raw, startLine: start ? Math.max(1, Number(start[1])) : 1, lineNumbers };
}

/** The language the highlighter is asked for: plain-text names read as "js". */
export function highlightLanguage(language: string): string {
  return PLAIN_TEXT_NAMES.has(language) ? "js" : language;
}

const GENERIC_FILE: Record<string, string> = {
  bash: "code.sh", shell: "code.sh", sh: "code.sh", zsh: "code.sh", cpp: "code.cpp", "c++": "code.cpp", csharp: "code.cs",
  javascript: "code.js", js: "code.js", markdown: "code.md", md: "code.md", python: "code.py", py: "code.py",
  ruby: "code.rb", rust: "code.rs", rs: "code.rs", typescript: "code.ts", ts: "code.ts", yaml: "code.yaml", yml: "code.yaml",
};

/** The file name whose icon a code block's header shows. */
export function fenceIconName(fence: FenceInfo): string {
  if (fence.fileName) return fence.fileName;
  return GENERIC_FILE[fence.language] ?? `code.${fence.language || "txt"}`;
}

/** The code as copied: without its last line break. */
export function copyableCode(code: string): string {
  return code.endsWith("\r\n") ? code.slice(0, -2) : code.endsWith("\n") ? code.slice(0, -1) : code;
}

const LINE_SUFFIX = /(?::\d+(?::\d+)?|#L\d+(?:-L?\d+)?)$/;
const FILE_SEGMENT = /^[A-Za-z0-9_%@+().-]+$/;
const KNOWN_FILE_NAMES = new Set(["dockerfile", "makefile", "license", "readme", "gemfile", "rakefile", "procfile", "justfile", "cmakelists.txt", ".gitignore", ".env"]);

/** Whether inline code names a file: trimmed, at most 240 characters, no white space, a file-like last segment. */
export function inlineCodeIsFile(text: string): boolean {
  if (!text || text !== text.trim() || text.length > 240 || /\s/.test(text)) return false;
  const bare = text.replace(LINE_SUFFIX, "");
  const last = bare.split(/[\\/]/).pop() ?? "";
  if (!last || !FILE_SEGMENT.test(last)) return false;
  if (KNOWN_FILE_NAMES.has(last.toLowerCase())) return true;
  const dot = last.lastIndexOf(".");
  return dot > 0 && /^[A-Za-z][A-Za-z0-9+-]{0,11}$/.test(last.slice(dot + 1));
}
