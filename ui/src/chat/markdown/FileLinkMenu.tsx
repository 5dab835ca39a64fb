// The context menu of file links and file chips in rendered markdown: open
// the file here or in its default application, show its folder, copy its
// path. Every action but the first works on the path as the project knows it
// (a bare name or a partial path is looked up among the project's files); a
// failure stays on screen until dismissed.

import { useCallback, useState, type MouseEvent, type ReactNode } from "react";
import { ContextMenu, openPathWithDefaultApp, resolveProjectFileReference, revealPath, type MenuEntry } from "../../files";
import { isMac, isWindows } from "../../lib/platform";
import { relativePath } from "../../lib/paths";
import { writeClipboard } from "./BlockActions";

export interface FileLinkTarget {
  path: string;
  line?: number;
  column?: number;
}

export type FileLinkAction = "open-orvex" | "open-default" | "reveal" | "copy-path" | "copy-relative-path";

export interface FileLinkContext {
  cwd?: string;
  onOpenFile?: (path: string, line?: number, column?: number) => void;
}

const REVEAL_LABEL = isMac ? "Reveal in Finder" : isWindows ? "Reveal in File Explorer" : "Open Containing Folder";

export function fileLinkMenuItems({ cwd, onOpenFile }: FileLinkContext): MenuEntry[] {
  return [
    { kind: "item", id: "open-orvex", label: "Open in Orvex", disabled: !onOpenFile },
    { kind: "item", id: "open-default", label: "Open in Default App" },
    { kind: "item", id: "reveal", label: REVEAL_LABEL },
    { kind: "sep" },
    { kind: "item", id: "copy-path", label: "Copy Path" },
    ...(cwd ? [{ kind: "item" as const, id: "copy-relative-path", label: "Copy Relative Path" }] : []),
  ];
}

/** The path the actions work on: the project's own file when the reference names one, else the path as written. */
async function projectPath(path: string, cwd: string | undefined): Promise<string> {
  if (!cwd) return path;
  try {
    return (await resolveProjectFileReference(cwd, path)) ?? path;
  } catch {
    return path;
  }
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Runs one action; rejects with the text to show when it fails. */
export async function runFileLinkAction(action: FileLinkAction, target: FileLinkTarget, context: FileLinkContext): Promise<void> {
  if (action === "open-orvex") {
    context.onOpenFile?.(target.path, target.line, target.column);
    return;
  }
  try {
    const path = await projectPath(target.path, context.cwd);
    if (action === "open-default") await openPathWithDefaultApp(path);
    else if (action === "reveal") await revealPath(path);
    else if (action === "copy-path") await writeClipboard({ text: path });
    else await writeClipboard({ text: relativePath(path, context.cwd) });
  } catch (error) {
    const what = action === "open-default" ? "open the file in its default app" : "complete the file action";
    throw new Error(`Could not ${what}: ${messageOf(error)}`);
  }
}

export interface FileLinkMenu {
  /** Opens the menu at the pointer for the target (the event's default is cancelled). */
  open(event: MouseEvent, target: FileLinkTarget): void;
  /** The open menu and the last failure, to render beside the markdown. */
  view: ReactNode;
}

/** The menu of one markdown view: its open state and last failure, reset when the view unmounts. */
export function useFileLinkMenu({ cwd, onOpenFile }: FileLinkContext): FileLinkMenu {
  const [menu, setMenu] = useState<{ x: number; y: number; target: FileLinkTarget } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const open = useCallback((event: MouseEvent, target: FileLinkTarget) => {
    event.preventDefault();
    event.stopPropagation();
    setMenu({ x: event.clientX, y: event.clientY, target });
  }, []);
  const pick = (id: string) => {
    if (!menu) return;
    runFileLinkAction(id as FileLinkAction, menu.target, { cwd, onOpenFile }).then(
      () => setFailure(null),
      (error: unknown) => {
        console.error(error);
        setFailure(messageOf(error));
      },
    );
  };
  const view = (
    <>
      {menu && (
        <ContextMenu x={menu.x} y={menu.y} items={fileLinkMenuItems({ cwd, onOpenFile })} ariaLabel="File link actions" onPick={pick} onClose={() => setMenu(null)} />
      )}
      {failure && (
        <div role="alert" className="markdown-file-action-error">
          <span>{failure}</span>
          <button type="button" aria-label="Dismiss" onClick={() => setFailure(null)}>
            ×
          </button>
        </div>
      )}
    </>
  );
  return { open, view };
}
