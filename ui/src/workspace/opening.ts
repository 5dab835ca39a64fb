// How sessions and files open (in a new tab, the current pane or both), the
// events that tell the views of a change made elsewhere (a file place to show,
// the stored session lists) and the test for a session's unsent work that the
// composer hands in. The window's actions act on them; the features read them.

import { choicePreference } from "../lib/preferences";
import type { Session } from "./sessions";

export const OPENING_BEHAVIORS = ["new", "current", "both"] as const;
export type OpeningBehavior = (typeof OPENING_BEHAVIORS)[number];
export const sessionOpeningBehavior = choicePreference("orvex.sessionOpeningBehavior", OPENING_BEHAVIORS, "new", "orvex:session-opening-behavior-change");
export const fileOpeningBehavior = choicePreference("orvex.fileOpeningBehavior", OPENING_BEHAVIORS, "both", "orvex:file-opening-behavior-change");

export interface FileNavigation {
  line?: number;
  column?: number;
  [key: string]: unknown;
}

/** A request for the editor panes to show a place in a file; the token rises by one each time. */
export interface NavigationRequest extends FileNavigation {
  path: string;
  token: number;
}

export const FILE_NAVIGATION_EVENT = "orvex:file-navigation";

/** A change of the stored session lists that the sidebar shows. */
export type SessionListChange =
  | { kind: "reload"; cwd: string }
  | { kind: "update"; sessionId: string; patch: Record<string, unknown> }
  | { kind: "remove"; sessionId: string };

export const SESSION_LIST_EVENT = "orvex:session-list-change";

let inUseCheck: ((s: Session) => boolean) | null = null;

/** The composer hands in its test for unsent input and drafts. */
export function registerSessionInUseCheck(check: ((s: Session) => boolean) | null): void {
  inUseCheck = check;
}

/** The composer's test for unsent work, when it has handed one in. */
export const sessionInUseCheck = (): ((s: Session) => boolean) | null => inUseCheck;
