// File and folder icons from the file-icon theme, chosen by file name, by
// extension chain (longest first) and by folder name. The theme loads on
// first use; until it is ready an empty box of the icon's size stands in, and
// every mounted icon redraws when it arrives.

import { useEffect, useSyncExternalStore } from "react";
import type { IconTheme } from "./iconThemeData";

let theme: IconTheme | null = null;
let loading: Promise<void> | null = null;
const waiting = new Set<() => void>();

function loadTheme(): Promise<void> {
  loading ??= import("./iconThemeData").then((module) => {
    theme = module.iconTheme;
    for (const listener of [...waiting]) listener();
  });
  return loading;
}

/** The theme's load under way (settled when none is). */
export function iconThemeLoading(): Promise<void> {
  return loading ?? Promise.resolve();
}

function subscribeTheme(listener: () => void): () => void {
  waiting.add(listener);
  return () => waiting.delete(listener);
}

/** The extension chains of a name, longest first ("a.test.ts": "test.ts", "ts"); a leading dot starts none. */
export function extensionChains(name: string): string[] {
  const parts = name.replace(/^\./, "").split(".");
  const chains: string[] = [];
  for (let i = 1; i < parts.length; i++) chains.push(parts.slice(i).join("."));
  return chains;
}

export interface FileIconQuery {
  name: string;
  isDir?: boolean;
  isOpen?: boolean;
  isRoot?: boolean;
}

/** The theme's icon id for the entry. */
export function iconIdFor(t: IconTheme, { name, isDir = false, isOpen = false, isRoot = false }: FileIconQuery): string {
  const lower = name.toLowerCase();
  if (isDir) {
    if (isRoot) return (isOpen ? t.rootFolderNamesExpanded : t.rootFolderNames)[lower] ?? (isOpen ? t.rootFolderExpanded : t.rootFolder);
    return (isOpen ? t.folderNamesExpanded : t.folderNames)[lower] ?? (isOpen ? t.folderExpanded : t.folder);
  }
  const byName = t.fileNames[lower];
  if (byName) return byName;
  for (const chain of extensionChains(lower)) {
    const byExtension = t.fileExtensions[chain];
    if (byExtension) return byExtension;
  }
  return t.file;
}

export interface FileIconProps extends FileIconQuery {
  size?: number;
  className?: string;
}

export function FileIcon({ name, isDir, isOpen, isRoot, size = 16, className }: FileIconProps) {
  const current = useSyncExternalStore(subscribeTheme, () => theme);
  useEffect(() => {
    if (!current) void loadTheme();
  }, [current]);
  const box = { width: size, height: size, flex: "none" } as const;
  const url = current ? current.url(iconIdFor(current, { name, isDir, isOpen, isRoot })) : undefined;
  if (!url) return <span aria-hidden="true" className={className} style={{ ...box, display: "inline-block" }} />;
  return <img aria-hidden="true" alt="" draggable={false} src={url} className={className} style={box} />;
}
