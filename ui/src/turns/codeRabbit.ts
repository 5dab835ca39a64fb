// A CodeRabbit review pulled into a chat: the digest of the bot's unresolved
// findings in a pull request's thread, the review's text as the chat shows
// it, and the prompt that sends one of its findings to the agent.

import type { TrackerComment, TrackerThread } from "../github";

export const DIGEST_MAX_FINDINGS = 20;
export const DIGEST_BODY_LIMIT = 1500;
export const DIGEST_SUMMARY_LIMIT = 2000;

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

/** Trimmed, line ends made line feeds, cut to `limit` code points with a mark. */
export function shortenText(text: string, limit: number): string {
  const clean = text.trim().replace(/\r\n?/g, "\n");
  const points = [...clean];
  return points.length > limit ? `${points.slice(0, limit).join("")}… [truncated]` : clean;
}

function heading(body: string): string {
  const first = body.split(/\r\n?|\n/).find((l) => l.trim() !== "") ?? "";
  return first.replace(/^\s*#+\s*/, "").replace(/[*_`]+/g, "").trim() || "Review comment";
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const lineOf = (c: TrackerComment) => (typeof c.line === "number" && c.line > 0 ? c.line : undefined);

export function codeRabbitDigest(thread: TrackerThread, repo: string, prNumber: number): CodeRabbitDigest | null {
  const issues: CodeRabbitFinding[] = [];
  let resolvedSkipped = 0;
  let truncated = false;
  let summaryBody = "";
  for (const entry of thread.comments) {
    if (!entry.author.toLowerCase().includes("coderabbit")) continue;
    if (entry.resolved === true) {
      resolvedSkipped += 1;
      continue;
    }
    if (!entry.body.trim()) continue;
    const path = str(entry.path).trim();
    if (!path) summaryBody = shortenText(entry.body, DIGEST_SUMMARY_LIMIT);
    if (issues.length >= DIGEST_MAX_FINDINGS) {
      truncated = true;
      continue;
    }
    const line = lineOf(entry);
    const finding: CodeRabbitFinding = { id: str(entry.threadId).trim() || entry.id, title: heading(entry.body), body: shortenText(entry.body, DIGEST_BODY_LIMIT), path, url: entry.url };
    if (line) finding.line = line;
    const where = location(finding);
    if (where) finding.title = `${where} — ${finding.title}`;
    issues.push(finding);
  }
  if (issues.length === 0 && !summaryBody) return null;
  return { repo: repo.trim(), prNumber, decision: thread.reviewDecision.trim(), issues, resolvedSkipped, summaryBody, truncated: truncated || thread.truncated };
}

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
