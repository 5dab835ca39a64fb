// The folder tree of a change group: folders first (by name), then files (by
// file name), at every level; a folder's status is the one all its files
// share, none when they differ.

import type { ChangeStatus, GitChangedFile } from "../types";

export type ChangeTreeNode =
  | { kind: "folder"; name: string; path: string; status: ChangeStatus | null; children: ChangeTreeNode[] }
  | { kind: "file"; name: string; file: GitChangedFile };

interface Building {
  folders: Map<string, Building & { name: string; path: string }>;
  files: GitChangedFile[];
}

const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name);

export function buildChangeTree(files: readonly GitChangedFile[]): ChangeTreeNode[] {
  const root: Building = { folders: new Map(), files: [] };
  for (const file of files) {
    const parts = file.relative.split("/");
    let at = root;
    for (let i = 0; i < parts.length - 1; i++) {
      let next = at.folders.get(parts[i]);
      if (!next) {
        next = { name: parts[i], path: parts.slice(0, i + 1).join("/"), folders: new Map(), files: [] };
        at.folders.set(parts[i], next);
      }
      at = next;
    }
    at.files.push(file);
  }
  const finish = (node: Building): ChangeTreeNode[] => {
    const folders: ChangeTreeNode[] = [...node.folders.values()].sort(byName).map((f) => {
      const children = finish(f);
      return { kind: "folder", name: f.name, path: f.path, status: sharedStatus(children), children };
    });
    const leaves: ChangeTreeNode[] = node.files.map((file) => ({ kind: "file" as const, name: file.relative.slice(file.relative.lastIndexOf("/") + 1), file })).sort(byName);
    return [...folders, ...leaves];
  };
  return finish(root);
}

function sharedStatus(children: readonly ChangeTreeNode[]): ChangeStatus | null {
  let status: ChangeStatus | null | undefined;
  for (const child of children) {
    const own = child.kind === "file" ? child.file.status : child.status;
    if (own === null || (status !== undefined && status !== own)) return null;
    status = own;
  }
  return status ?? null;
}
