// Reads a shell command line the way a person would: what file it reads,
// what it searches for, what it writes.

export interface ShellClassification {
  verb: "Read" | "Find" | "List" | "Edit" | "Write";
  path?: string;
  query?: string;
  startLine?: number;
}

const POSIX_SHELLS = new Set(["sh", "bash", "zsh", "dash", "ksh"]);
const POWERSHELLS = new Set(["powershell", "powershell.exe", "pwsh", "pwsh.exe"]);
const CMDS = new Set(["cmd", "cmd.exe"]);

interface Token {
  text: string;
  start: number;
  end: number;
  quoted: boolean;
}

// Splits on blanks, honouring quotes; null on an unclosed quote.
function simpleTokens(line: string): Token[] | null {
  const out: Token[] = [];
  let i = 0;
  while (i < line.length) {
    while (i < line.length && /\s/.test(line[i])) i++;
    if (i >= line.length) break;
    const start = i;
    let text = "";
    let quoted = false;
    while (i < line.length && !/\s/.test(line[i])) {
      const c = line[i];
      if (c === "'" || c === '"') {
        quoted = true;
        const close = line.indexOf(c, i + 1);
        if (close < 0) return null;
        text += line.slice(i + 1, close);
        i = close + 1;
      } else {
        text += c;
        i++;
      }
    }
    out.push({ text, start, end: i, quoted });
  }
  return out;
}

function programName(token: string): string {
  const parts = token.replace(/\\/g, "/").split("/");
  return (parts[parts.length - 1] || "").toLowerCase();
}

export function unwrapShellCommand(line: string): string {
  let current = line.trim();
  for (let round = 0; round < 2; round++) {
    const tokens = simpleTokens(current);
    if (!tokens || tokens.length < 3) break;
    const prog = programName(tokens[0].text);
    let next: string | null = null;
    if (POSIX_SHELLS.has(prog)) {
      for (let i = 1; i < tokens.length - 1; i++) {
        const t = tokens[i].text;
        if (t === "--command" || /^-[A-Za-z]*c[A-Za-z]*$/.test(t)) {
          next = tokens[i + 1].text;
          break;
        }
      }
    } else if (POWERSHELLS.has(prog)) {
      for (let i = 1; i < tokens.length - 1; i++) {
        const t = tokens[i].text.toLowerCase();
        if (t === "-file" || t === "-f") break;
        if (t === "-command" || t === "-c") {
          const rest = tokens.slice(i + 1);
          next = rest.length === 1 && rest[0].quoted ? rest[0].text : current.slice(tokens[i + 1].start);
          break;
        }
      }
    } else if (CMDS.has(prog)) {
      for (let i = 1; i < tokens.length - 1; i++) {
        if (tokens[i].text.toLowerCase() === "/c") {
          next = current.slice(tokens[i + 1].start);
          break;
        }
      }
    }
    if (next === null) break;
    current = next.trim();
  }
  return current;
}

// Scans quotes; reports unsafe expansions outside single quotes and unclosed quotes.
function scanUnsafe(line: string): boolean {
  let quote: string | null = null;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quote === "'") {
      if (c === "'") quote = null;
      continue;
    }
    if (quote === '"') {
      if (c === "\\") {
        i++;
        continue;
      }
      if (c === '"') {
        quote = null;
        continue;
      }
    } else if (c === "'" || c === '"') {
      quote = c;
      continue;
    }
    if (c === "`") return true;
    if (c === "$" && (line[i + 1] === "(" || line[i + 1] === "{")) return true;
  }
  return quote !== null;
}

function isPathOperand(value: string): boolean {
  if (!value || value === "-" || value === "/dev/stdin" || value === "/dev/stdout") return false;
  if (value.includes("<") || value.includes(">")) return false;
  const norm = value.replace(/\\/g, "/").replace(/\/+$/, "");
  if (!norm || norm === "." || norm === "./" || norm === "/dev/null" || /^\d+$/.test(norm)) return false;
  return true;
}

function pathLikeTarget(value: string): boolean {
  if (!isPathOperand(value)) return false;
  return true;
}

// Finds the last output redirection outside quotes.
function findRedirection(line: string): ShellClassification | undefined {
  let quote: string | null = null;
  let found: ShellClassification | undefined;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quote) {
      if (c === "\\" && quote === '"') i++;
      else if (c === quote) quote = null;
      continue;
    }
    if (c === "'" || c === '"') {
      quote = c;
      continue;
    }
    if (c !== ">") continue;
    const append = line[i + 1] === ">";
    let j = i + (append ? 2 : 1);
    while (j < line.length && (line[j] === " " || line[j] === "\t")) j++;
    if (line[j] === "&") {
      i = j;
      continue;
    }
    let target = "";
    let q: string | null = null;
    while (j < line.length) {
      const d = line[j];
      if (q) {
        if (d === q) q = null;
        else target += d;
      } else if (d === "'" || d === '"') q = d;
      else if (/[\s|&;<>()]/.test(d)) break;
      else target += d;
      j++;
    }
    if (target && target !== "/dev/null" && target !== "-" && pathLikeTarget(target)) {
      found = { verb: append ? "Edit" : "Write", path: target };
    }
    i = j - 1;
  }
  return found;
}

// Splits outside quotes at &&, ||, newlines and ";" into commands, and each
// command at single "|" into stages.
function splitCommands(line: string): string[][] {
  const commands: string[][] = [];
  let stages: string[] = [];
  let current = "";
  let quote: string | null = null;
  const endStage = () => {
    stages.push(current);
    current = "";
  };
  const endCommand = () => {
    endStage();
    commands.push(stages);
    stages = [];
  };
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quote) {
      current += c;
      if (c === "\\" && quote === '"' && i + 1 < line.length) current += line[++i];
      else if (c === quote) quote = null;
      continue;
    }
    if (c === "'" || c === '"') {
      quote = c;
      current += c;
    } else if ((c === "&" && line[i + 1] === "&") || (c === "|" && line[i + 1] === "|")) {
      endCommand();
      i++;
    } else if (c === "\r" || c === "\n" || c === ";") {
      endCommand();
      if (c === "\r" && line[i + 1] === "\n") i++;
    } else if (c === "|") {
      endStage();
    } else current += c;
  }
  endCommand();
  return commands.map((s) => s.filter((x) => x.trim())).filter((s) => s.length);
}

// Tokenises one stage; null when a quote is unclosed.
function stageTokens(stage: string): string[] | null {
  const out: string[] = [];
  let i = 0;
  let cur: string | null = null;
  const push = () => {
    if (cur !== null) out.push(cur);
    cur = null;
  };
  while (i < stage.length) {
    const c = stage[i];
    if (c === "#" && cur === null) break;
    if (/[\s|&;<>()]/.test(c)) {
      push();
      i++;
      continue;
    }
    if (c === "'") {
      const close = stage.indexOf("'", i + 1);
      if (close < 0) return null;
      cur = (cur ?? "") + stage.slice(i + 1, close);
      i = close + 1;
      continue;
    }
    if (c === '"') {
      let j = i + 1;
      let text = "";
      while (j < stage.length && stage[j] !== '"') {
        if (stage[j] === "\\" && j + 1 < stage.length) {
          text += stage[j + 1];
          j += 2;
        } else text += stage[j++];
      }
      if (j >= stage.length) return null;
      cur = (cur ?? "") + text;
      i = j + 1;
      continue;
    }
    cur = (cur ?? "") + c;
    i++;
  }
  push();
  return out;
}

type StageResult = { type: "noise" } | { type: "opaque" } | { type: "result"; value: ShellClassification };
const NOISE: StageResult = { type: "noise" };
const OPAQUE: StageResult = { type: "opaque" };

const NOISE_PROGRAMS = new Set(["cd", "echo", "printf", "pwd", "true", "false", "clear", ":", "wc", "sleep", "export", "unset", "alias", "wait"]);
const READERS = new Set(["cat", "bat", "batcat", "nl", "less", "more", "tac"]);
const GREPS = new Set(["grep", "egrep", "fgrep", "rgrep", "rg", "ag", "ack"]);
const GREP_VALUE_OPTS = new Set([
  "-e", "--regexp", "-f", "--file", "-A", "--after-context", "-B", "--before-context", "-C", "--context", "-m", "--max-count",
  "-d", "--directories", "-D", "--devices", "--include", "--exclude", "--exclude-dir", "-g", "--glob", "-t", "--type", "-j",
  "--threads", "--max-filesize", "--max-depth", "--max-columns",
]);
const FIND_VALUE_OPTS = new Set([
  "-name", "-iname", "-path", "-ipath", "-wholename", "-iwholename", "-regex", "-iregex", "-type", "-mtime", "-mmin", "-ctime",
  "-cmin", "-atime", "-amin", "-size", "-maxdepth", "-mindepth", "-user", "-group", "-perm", "-exec", "-execdir", "-ok", "-printf",
]);

// Operands of a stage: arguments that are not options; after "--" all are.
function operands(args: string[], valueOpts: (a: string) => boolean): string[] {
  const out: string[] = [];
  let rest = false;
  for (let i = 0; i < args.length; i++) {
    const a = args[i];
    if (rest) {
      out.push(a);
      continue;
    }
    if (a === "--") {
      rest = true;
      continue;
    }
    if (a.startsWith("-") && a !== "-") {
      if (valueOpts(a)) i++;
      continue;
    }
    out.push(a);
  }
  return out;
}

function lastPath(list: string[]): string | undefined {
  for (let i = list.length - 1; i >= 0; i--) if (isPathOperand(list[i])) return list[i];
  return undefined;
}

function classifyStage(tokens: string[]): StageResult {
  if (!tokens.length) return NOISE;
  const prog = programName(tokens[0]);
  const args = tokens.slice(1);
  if (NOISE_PROGRAMS.has(prog)) return NOISE;
  if (READERS.has(prog)) {
    const p = lastPath(operands(args, () => false));
    return p ? { type: "result", value: { verb: "Read", path: p } } : NOISE;
  }
  if (prog === "head" || prog === "tail") {
    const ops = operands(args, (a) => a === "-n" || a === "-c" || a === "--lines" || a === "--bytes");
    const p = lastPath(ops);
    return p ? { type: "result", value: { verb: "Read", path: p } } : NOISE;
  }
  if (prog === "sed") {
    if (args.some((a) => a === "-f" || a === "--file")) return OPAQUE;
    const inPlace = args.some((a) => a === "-i" || a === "--in-place" || a.startsWith("-i") || a.startsWith("--in-place="));
    const ops = operands(args, (a) => a === "-e" || a === "--expression");
    const scriptGiven = args.some((a) => a === "-e" || a === "--expression");
    const files = scriptGiven ? ops : ops.slice(1);
    const script = scriptGiven ? args[args.findIndex((a) => a === "-e" || a === "--expression") + 1] : ops[0];
    const p = lastPath(files);
    if (!p) return OPAQUE;
    if (inPlace) return { type: "result", value: { verb: "Edit", path: p } };
    const value: ShellClassification = { verb: "Read", path: p };
    const m = /^(\d+)(?:,(\d+))?p$/.exec(script ?? "");
    if (m && Number(m[1]) > 0) value.startLine = Number(m[1]);
    return { type: "result", value };
  }
  if (prog === "tee") {
    const append = args.some((a) => a === "-a" || a === "--append");
    const p = lastPath(operands(args, () => false));
    return p ? { type: "result", value: { verb: append ? "Edit" : "Write", path: p } } : OPAQUE;
  }
  if (prog === "rg" && args.includes("--files")) return { type: "result", value: { verb: "Find", query: "files" } };
  if (GREPS.has(prog)) {
    let pattern: string | undefined;
    const ops: string[] = [];
    let rest = false;
    for (let i = 0; i < args.length; i++) {
      const a = args[i];
      if (rest) {
        ops.push(a);
        continue;
      }
      if (a === "--") {
        rest = true;
        continue;
      }
      if (a === "-e" || a === "--regexp") {
        pattern ??= args[i + 1];
        i++;
        continue;
      }
      if (/^-e./.test(a) && !a.startsWith("--")) {
        pattern ??= a.slice(2);
        continue;
      }
      if (a.startsWith("--regexp=")) {
        pattern ??= a.slice(9);
        continue;
      }
      if (a.startsWith("-") && a !== "-") {
        if (GREP_VALUE_OPTS.has(a)) i++;
        continue;
      }
      ops.push(a);
    }
    const paths = pattern === undefined ? ops.slice(1) : ops;
    pattern ??= ops[0];
    if (!pattern) return OPAQUE;
    const value: ShellClassification = { verb: "Find", query: pattern };
    const p = lastPath(paths);
    if (p) value.path = p;
    return { type: "result", value };
  }
  if (prog === "find") {
    let name: string | undefined;
    let path: string | undefined;
    for (let i = 0; i < args.length; i++) {
      const a = args[i];
      if (["-name", "-iname", "-path", "-ipath"].includes(a)) {
        name ??= args[i + 1];
        i++;
        continue;
      }
      if (FIND_VALUE_OPTS.has(a)) {
        i++;
        continue;
      }
      if (a.startsWith("-") || a === "(" || a === ")" || a === "!") continue;
      if (!path && isPathOperand(a)) path = a;
    }
    if (!name) return OPAQUE;
    const value: ShellClassification = { verb: "Find", query: name };
    if (path) value.path = path;
    return { type: "result", value };
  }
  if (prog === "ls" || prog === "tree") {
    const p = lastPath(operands(args, (a) => a === "--ignore" || a === "-I" || a === "--hide"));
    return p ? { type: "result", value: { verb: "List", path: p } } : NOISE;
  }
  return OPAQUE;
}

const TRIGGER_WORDS = /(^|[^A-Za-z0-9_-])(cat|bat|batcat|nl|less|more|tac|head|tail|sed|grep|egrep|fgrep|rgrep|rg|ag|ack|find|ls|tree|tee)(?![A-Za-z0-9_-])/;

export function classifyShellCommand(commandLine: string): ShellClassification | undefined {
  if (typeof commandLine !== "string") return undefined;
  const line = unwrapShellCommand(commandLine);
  if (!line || line.length > 2000) return undefined;
  if (/^(Read|Find|List|Edit|Write)\s+\S/.test(line)) return undefined;
  if (scanUnsafe(line)) return undefined;
  const redirect = findRedirection(line);
  if (redirect) return redirect;
  if (!TRIGGER_WORDS.test(line)) return undefined;
  const results: ShellClassification[] = [];
  for (const stages of splitCommands(line)) {
    let last: ShellClassification | undefined;
    for (const stage of stages) {
      const tokens = stageTokens(stage);
      if (!tokens) return undefined;
      const r = classifyStage(tokens);
      if (r.type === "opaque") return undefined;
      if (r.type === "result") last = r.value;
    }
    if (last) results.push(last);
  }
  const pickLast = (pred: (r: ShellClassification) => boolean) => [...results].reverse().find(pred);
  return pickLast((r) => r.verb === "Edit" || r.verb === "Write") ?? pickLast((r) => r.verb === "Read" || r.verb === "Find") ?? results[results.length - 1];
}
