// The checkpoint steps of every agent turn: a turn opens before the prompt
// is sent (carrying the previous turn's edits), closes after the send however
// it ended, and the edit tools of the running turn feed the file-copy
// checkpoint. The worktree step before the first send is handed in by the
// worktree feature.

import { notifyFilesChanged, refreshWatchedFiles } from "../files";
import { notifyGitChanged, beginCheckpointTurn, finishCheckpointTurn } from "../git";
import { joinPath } from "../lib/paths";
import type { HarnessEvent } from "../harness/types";
import { setTurnWorkspaceHooks, type TurnWorkspaceHooks } from "../turns";
import { currentSessionHost, type Session, leadsOrchestrationRun, opensNoTurn, workingFolder } from "../workspace";
import { latestTurnEditedPaths } from "./editTools";
import { captureToolEdits, type ToolEditOutcome } from "./toolEdits";

interface OpenTurn {
  turnId: string;
  cwd: string;
}

const VIEW_RECHECK_MS = 150;

/** The edits of the turn before the message being sent (the transcript ends with that message). */
export function editedPathsBeforeSend(blocks: Session["blocks"]): string[] {
  let last = blocks.length;
  while (last > 0 && !(blocks[last - 1].role === "user" && !blocks[last - 1].draft)) last--;
  return latestTurnEditedPaths(last > 0 ? blocks.slice(0, last - 1) : blocks);
}

async function beginTurn(session: Session): Promise<OpenTurn | undefined> {
  if (opensNoTurn(session)) return undefined;
  const cwd = workingFolder(session);
  const turnId = await beginCheckpointTurn(session.id, cwd, editedPathsBeforeSend(session.blocks));
  return turnId ? { turnId, cwd } : undefined;
}

async function finishTurn(sessionId: string, checkpoint: unknown): Promise<void> {
  const open = checkpoint as OpenTurn | undefined;
  if (!open?.turnId) return;
  await finishCheckpointTurn(sessionId, open.cwd, { turnId: open.turnId });
  notifyGitChanged();
}

/** The open file views after a tool event: reloaded after an edit or a command, refreshed while an edit runs. */
function refreshFileViews(cwd: string, outcome: ToolEditOutcome): void {
  const resolve = (paths: string[]) => [...new Set(paths.map((p) => (p.startsWith("/") || p.startsWith("~") ? p : joinPath(cwd, p))))];
  if (outcome.editingPaths) refreshWatchedFiles(resolve(outcome.editingPaths));
  if (!outcome.editedPaths && !outcome.shell) return;
  const edited = outcome.editedPaths?.length ? resolve(outcome.editedPaths) : undefined;
  if (outcome.shell) refreshWatchedFiles();
  else notifyFilesChanged(edited);
  notifyGitChanged();
  setTimeout(() => {
    refreshWatchedFiles(outcome.shell ? undefined : edited);
    notifyGitChanged();
  }, VIEW_RECHECK_MS);
}

function onToolEvent(sessionId: string, event: HarnessEvent): void {
  const session = currentSessionHost()?.session(sessionId);
  if (!session) return;
  const cwd = workingFolder(session);
  // The lead of a run records nothing; its tool events still reach the file views.
  const outcome = captureToolEdits(sessionId, leadsOrchestrationRun(session) ? "~" : cwd, event);
  refreshFileViews(cwd, outcome);
}

/** The checkpoint hooks; `prepare` is the worktree step when that feature provides one. */
export function checkpointTurnHooks(prepare?: TurnWorkspaceHooks["prepareTurnWorkspace"]): Partial<TurnWorkspaceHooks> {
  return {
    ...(prepare ? { prepareTurnWorkspace: prepare } : {}),
    beginTurnCheckpoint: beginTurn,
    finishTurnCheckpoint: finishTurn,
    onFileToolEvent: onToolEvent,
  };
}

export function installTurnCheckpoints(prepare?: TurnWorkspaceHooks["prepareTurnWorkspace"]): void {
  setTurnWorkspaceHooks(checkpointTurnHooks(prepare));
}
