// A CodeRabbit review pulled into a chat: the review's text as the chat shows
// it, and the prompt that sends one of its findings to the agent.

export interface CodeRabbitFinding {
  id: string;
  title: string;
  body: string;
  path: string;
  line?: number;
  url?: string;
}

export interface CodeRabbitDigest {
  repo: string;
  prNumber: number;
  decision: string;
  issues: CodeRabbitFinding[];
  resolvedSkipped: number;
  summaryBody: string;
  truncated: boolean;
}

const trimEnd = (lines: string[]) => lines.join("\n").replace(/\s+$/, "");
const location = (f: CodeRabbitFinding) => (f.path ? (f.line && f.line > 0 ? `${f.path}:${f.line}` : f.path) : "");

/** The review as Markdown: heading, decision and count, one section per finding, the summary and the hint. */
export function codeRabbitDigestText(d: CodeRabbitDigest): string {
  const n = d.issues.length;
  const skipped = d.resolvedSkipped > 0 ? ` (${d.resolvedSkipped} resolved skipped)` : "";
  const lines = [`## CodeRabbit review — ${d.repo}#${d.prNumber}`, "", `${d.decision ? `Review decision: ${d.decision}.` : "Review decision: unknown."} ${n} unresolved ${n === 1 ? "thread" : "threads"}${skipped}.`, ""];
  d.issues.forEach((f, i) => lines.push(`### ${i + 1}. ${f.title}`, "", f.body, ""));
  if (d.summaryBody) lines.push("### CodeRabbit summary", "", d.summaryBody, "");
  if (d.truncated) lines.push("_Older review content was truncated by the fetch._", "");
  lines.push("Pick an issue below and press **Fix this** to send it to the agent.");
  return trimEnd(lines);
}

/** What "Fix this" sends: the finding's place (or title), its body and its address. */
export function codeRabbitFixPrompt(d: Pick<CodeRabbitDigest, "repo" | "prNumber">, f: CodeRabbitFinding): string {
  const lines = [`Fix this CodeRabbit issue from ${d.repo}#${d.prNumber}:`, "", location(f) || f.title, "", f.body];
  if (f.url) lines.push("", f.url);
  return trimEnd(lines);
}
