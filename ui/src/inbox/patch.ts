// A pull request's unified patch as the diff viewer's files: each
// "diff --git" piece parsed into its paths, its kind (added, deleted,
// renamed, binary) and numbered lines, merged with the file list the diff
// answered, so a file whose patch was left out still has its card.

import { buildDiffBlocks, type DiffFileModel, type DiffLine } from "../git";

export type PatchFileStatus = "added" | "deleted" | "renamed" | "modified";

export interface PatchFile {
  oldPath: string | null;
  newPath: string;
  status: PatchFileStatus;
  binary: boolean;
  lines: DiffLine[];
  additions: number;
  deletions: number;
}

const HUNK = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;

function unquote(text: string): string {
  return text.replace(/\\(["\\])/g, "$1");
}

/** The old and new path of a "diff --git" header, plain or quoted. */
function headerPaths(header: string): [string | null, string | null] {
  const rest = header.slice("diff --git ".length);
  const quoted = /^"a\/((?:[^"\\]|\\.)*)" "b\/((?:[^"\\]|\\.)*)"$/.exec(rest);
  if (quoted) return [unquote(quoted[1]), unquote(quoted[2])];
  const plain = /^a\/(.*) b\/(.*)$/.exec(rest);
  if (!plain) return [null, null];
  return [plain[1], plain[2]];
}

/** A path of a "---" or "+++" line: anything after a tab, quotes and the a/ or b/ prefix go. */
function markerPath(text: string): string {
  let p = text.split("\t")[0];
  if (p.length >= 2 && p.startsWith('"') && p.endsWith('"')) p = unquote(p.slice(1, -1));
  return p.replace(/^[ab]\//, "");
}

/** One file's piece of a unified patch; null when it names no new path. */
export function parsePatchFile(piece: string): PatchFile | null {
  const rows = piece.split("\n");
  if (rows.length && rows[rows.length - 1] === "") rows.pop();
  let [oldPath, newPath] = rows[0]?.startsWith("diff --git ") ? headerPaths(rows[0]) : [null, null];
  let status: PatchFileStatus = "modified";
  let binary = false;
  const lines: DiffLine[] = [];
  let additions = 0;
  let deletions = 0;
  let inHunk = false;
  let oldNo = 0;
  let newNo = 0;
  for (const row of rows.slice(1)) {
    const hunk = HUNK.exec(row);
    if (hunk) {
      inHunk = true;
      oldNo = Number(hunk[1]);
      newNo = Number(hunk[2]);
      lines.push({ kind: "hunk", text: row, oldNumber: null, newNumber: null });
      continue;
    }
    if (inHunk) {
      if (row.startsWith("+")) {
        lines.push({ kind: "add", text: row.slice(1), oldNumber: null, newNumber: newNo++ });
        additions++;
      } else if (row.startsWith("-")) {
        lines.push({ kind: "del", text: row.slice(1), oldNumber: oldNo++, newNumber: null });
        deletions++;
      } else if (row.startsWith("\\")) {
        // "\ No newline at end of file"
      } else {
        lines.push({ kind: "context", text: row.startsWith(" ") ? row.slice(1) : row, oldNumber: oldNo++, newNumber: newNo++ });
      }
      continue;
    }
    if (row.startsWith("new file mode")) status = "added";
    else if (row.startsWith("deleted file mode")) status = "deleted";
    else if (row.startsWith("rename from ")) {
      oldPath = row.slice("rename from ".length);
      status = "renamed";
    } else if (row.startsWith("rename to ")) {
      newPath = row.slice("rename to ".length);
      status = "renamed";
    } else if (row.startsWith("Binary files ") || row.startsWith("GIT binary patch")) binary = true;
    else if (row.startsWith("--- ")) {
      const p = markerPath(row.slice(4));
      if (p === "/dev/null") {
        if (status === "modified") status = "added";
      } else if (!oldPath) oldPath = p;
    } else if (row.startsWith("+++ ")) {
      const p = markerPath(row.slice(4));
      if (p === "/dev/null") {
        if (status === "modified") status = "deleted";
      } else newPath = p;
    }
  }
  if (!newPath) return null;
  return { oldPath: status === "renamed" && oldPath && oldPath !== newPath ? oldPath : null, newPath, status, binary, lines, additions, deletions };
}

/** Every file of a unified patch, split at its "diff --git " lines. */
export function parsePatch(patch: string): PatchFile[] {
  const pieces: string[] = [];
  let current: string[] | null = null;
  for (const row of patch.split("\n")) {
    if (row.startsWith("diff --git ")) {
      if (current) pieces.push(current.join("\n"));
      current = [row];
    } else current?.push(row);
  }
  if (current) pieces.push(current.join("\n"));
  return pieces.map(parsePatchFile).filter((f): f is PatchFile => f !== null);
}

export const PATCH_TOO_LARGE = "Patch unavailable because this change is too large";

/** The diff viewer's files: listed files take their listed counts, unlisted parsed files follow. */
export function pullRequestDiffFiles(diff: { files: { path: string; additions: number; deletions: number }[]; patch: string; truncated: boolean }, fullFile: boolean): DiffFileModel[] {
  const parsed = parsePatch(diff.patch ?? "");
  const byPath = new Map(parsed.map((f) => [f.newPath, f]));
  const used = new Set<PatchFile>();
  const files: { file: PatchFile; additions: number; deletions: number }[] = [];
  for (const listed of diff.files ?? []) {
    const found = byPath.get(listed.path);
    if (found) used.add(found);
    files.push({ file: found ?? { oldPath: null, newPath: listed.path, status: "modified", binary: false, lines: [], additions: 0, deletions: 0 }, additions: listed.additions, deletions: listed.deletions });
  }
  for (const f of parsed) if (!used.has(f)) files.push({ file: f, additions: f.additions, deletions: f.deletions });
  return files.map(({ file, additions, deletions }, i) => {
    const body = file.lines.filter((l) => l.kind !== "hunk");
    const model: DiffFileModel = {
      id: `${i}:${file.newPath}`,
      path: file.newPath,
      label: file.oldPath ? `${file.oldPath} → ${file.newPath}` : file.newPath,
      additions,
      deletions,
      blocks: buildDiffBlocks(file.lines, fullFile ? Number.MAX_SAFE_INTEGER : 3),
      ...(file.binary ? { binary: true } : {}),
    };
    if (body.length === 0 && !file.binary) model.emptyMessage = diff.truncated ? PATCH_TOO_LARGE : "No textual diff";
    return model;
  });
}
