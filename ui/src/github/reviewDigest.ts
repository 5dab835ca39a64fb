// The CodeRabbit review digest: the bot's unresolved findings of a pull
// request's thread as a Markdown summary and one "fix this" prompt each.

import type { TrackerComment, TrackerThread } from "./workItemTypes";

export const DIGEST_MAX_FINDINGS = 20;
export const DIGEST_BODY_LIMIT = 1500;
export const DIGEST_SUMMARY_LIMIT = 2000;

export interface CodeRabbitFinding {
  id: string;
  path: string;
  line: number | null;
  title: string;
  body: string;
  url: string;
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
const lineOf = (c: TrackerComment) => (typeof c.line === "number" && c.line > 0 ? c.line : null);
const location = (path: string, line: number | null) => (path ? (line ? `${path}:${line}` : path) : "");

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
    const where = location(path, line);
    issues.push({
      id: str(entry.threadId).trim() || entry.id,
      path,
      line,
      title: where ? `${where} — ${heading(entry.body)}` : heading(entry.body),
      body: shortenText(entry.body, DIGEST_BODY_LIMIT),
      url: entry.url,
    });
  }
  if (issues.length === 0 && !summaryBody) return null;
  return { repo: repo.trim(), prNumber, decision: thread.reviewDecision.trim(), issues, resolvedSkipped, summaryBody, truncated: truncated || thread.truncated };
}

export function codeRabbitDigestText(d: CodeRabbitDigest): string {
  const count = `${d.issues.length} unresolved ${d.issues.length === 1 ? "thread" : "threads"}${d.resolvedSkipped > 0 ? ` (${d.resolvedSkipped} resolved skipped)` : ""}.`;
  const lines = [`## CodeRabbit review — ${d.repo}#${d.prNumber}`, "", `${d.decision ? `Review decision: ${d.decision}.` : "Review decision: unknown."} ${count}`, ""];
  d.issues.forEach((f, i) => lines.push(`### ${i + 1}. ${f.title}`, "", f.body, ""));
  if (d.summaryBody) lines.push("### CodeRabbit summary", "", d.summaryBody, "");
  if (d.truncated) lines.push("_Older review content was truncated by the fetch._", "");
  lines.push("Pick an issue below and press **Fix this** to send it to the agent.");
  return lines.join("\n").trimEnd();
}

export function codeRabbitFixPrompt(d: CodeRabbitDigest, f: CodeRabbitFinding): string {
  const lines = [`Fix this CodeRabbit issue from ${d.repo}#${d.prNumber}:`, "", location(f.path, f.line) || f.title, "", f.body];
  if (f.url) lines.push("", f.url);
  return lines.join("\n").trimEnd();
}
