// Filtering, sorting, grouping and paging 10,000 session records for a
// search query, beside jq doing the same filter and sort on the same JSON
// file in the same run. Targets: under 16 ms and faster than jq. Run with
// `npx vitest bench --run`.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bench, describe } from "vitest";
import { defaultFilters } from "./filters";
import { buildLinkTree, candidateSessions, filterSessions, groupSessions, sessionNavigationOrder, type SidebarSession } from "./sessionList";

const COUNT = 10_000;
const QUERY = "fix login";
const NOW = Date.UTC(2026, 5, 15, 12);
const WORDS = ["fix", "login", "redirect", "docs", "refactor", "tests", "cache", "build", "release", "parser"];
const HARNESSES = ["claude", "codex", "opencode", "cursor"];

const sessions: SidebarSession[] = Array.from({ length: COUNT }, (_, i) => ({
  id: `s-${i.toString(36).padStart(5, "0")}`,
  cwd: "/work/project",
  harness: HARNESSES[i % 4],
  model: i % 3 ? "gpt-5" : "claude:sonnet-4.6",
  title: `${WORDS[i % 10]} the ${WORDS[Math.floor(i / 10) % 10]} of module ${i}`,
  updatedAt: NOW - ((i * 7919) % COUNT) * 60_000,
  archived: i % 17 === 0 || undefined,
  pinned: i % 211 === 0 || undefined,
  repo: "acme/web",
  branch: `feature-${i % 50}`,
}));
const sets = { busy: new Set<string>(), needsApproval: new Set<string>(), unseenFinished: new Set<string>() };
const folders = [{ id: "f1", name: "Work", sessionIds: sessions.slice(0, 40).map((s) => s.id), collapsed: false }];

function sidebarList() {
  const candidates = candidateSessions(sessions, { folders });
  const listed = filterSessions(candidates, { filters: defaultFilters(), sets, query: QUERY, now: NOW });
  const tree = buildLinkTree(listed, {});
  const g = groupSessions(tree.top, { folders, reminders: new Map(), collapsed: { reminders: false, drafts: false, pinned: false }, pageSize: 32, activeId: null });
  return { listed: listed.length, order: sessionNavigationOrder(g.entries, true).length };
}

function best(run: () => void, rounds: number): number {
  run();
  let min = Infinity;
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    run();
    min = Math.min(min, performance.now() - start);
  }
  return min;
}

// The query as jq sees it: each word a subsequence regex over the same texts.
const jqProgram = `
  def fuzzy($w): ($w | split("") | map(if test("[A-Za-z0-9]") then . else "\\\\" + . end) | join(".*"));
  ($q | ascii_downcase | split(" ") | map(select(length > 0)) | map(fuzzy(.))) as $res
  | [ .[]
      | select((.archived // false) == false)
      | select([.title // "", .model // "", .harness, ((.repo // "") + "/" + (.branch // ""))]
               | map(ascii_downcase) as $texts
               | any($texts[]; . as $t | all($res[]; . as $r | $t | test($r))))
    ]
  | sort_by([(if .pinned then 0 else 1 end), -(.updatedAt // 0), .id])
  | length`;

describe("session sidebar list", () => {
  const dir = mkdtempSync(join(tmpdir(), "orvex-sidebar-bench-"));
  const file = join(dir, "sessions.json");
  writeFileSync(file, JSON.stringify(sessions));
  const ours = best(sidebarList, 20);
  const result = sidebarList();
  let jqMs = Infinity;
  let jqCount = "";
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    const r = spawnSync("jq", ["--arg", "q", QUERY, jqProgram, file], { encoding: "utf8" });
    if (r.status !== 0) {
      jqMs = NaN;
      break;
    }
    jqMs = Math.min(jqMs, performance.now() - start);
    jqCount = r.stdout.trim();
  }
  rmSync(dir, { recursive: true, force: true });
  console.log(`session sidebar list (${COUNT} sessions, query "${QUERY}", ${result.listed} listed, ${result.order} in navigation order)`);
  console.log(`  Orvex filter, sort, group, page   ${ours.toFixed(2)} ms   (target < 16 ms) ${ours < 16 ? "OK" : "OVER"}`);
  if (Number.isFinite(jqMs)) {
    console.log(`  jq filter and sort                ${jqMs.toFixed(2)} ms   (${jqCount} listed)`);
    console.log(`  ratio                             ${(ours / jqMs).toFixed(2)}x   (target < 1x) ${ours < jqMs ? "OK" : "OVER"}`);
  } else console.log("  jq filter and sort                not available");

  bench("filter, sort, group and page", () => {
    sidebarList();
  });
});
