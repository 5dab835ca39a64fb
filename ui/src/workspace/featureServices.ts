// The parts of the window's feature wiring that other features hand in at
// start (the inbox, the session board, reminders, remote projects, sign-in);
// each is absent until its feature provides it.

import type { Session } from "./sessions";

/** An inbox item as the inbox hands it over. */
export interface InboxItem {
  title: string;
  url: string;
  provider: string;
  projectPath?: string | null;
  [key: string]: unknown;
}

export type RunOutcome = { status: "stopped"; reason: string } | { status: "blocked"; reason: string } | { status: "done" };

/** What other features give the wiring; each is absent until its feature provides it. */
export interface FeatureServices {
  /** The key of an inbox item's Ask discussion, and the description it carries (fetched when not cached). */
  inboxItemKey?(item: InboxItem): string;
  inboxItemDescription?(item: InboxItem): Promise<string | undefined>;
  /** Reports the end of a run to the session board. */
  reportRunEnd?(sessionId: string, outcome: RunOutcome): Promise<void>;
  /** Whether the user stopped this session's current turn (and forgetting it). */
  userStoppedTurn?(sessionId: string): boolean;
  forgetUserStop?(sessionId: string): void;
  /** Folder mapping of a remote project: the local folder key and the machine's folder. */
  remoteMapping?(cwd: string): { folder: string; machinePath(folder: string): string } | null;
  /** Dismisses the due reminder of a session. */
  dismissDueReminder?(sessionId: string): void;
  /** Marks a linked work item's update seen. */
  markLinkedUpdateSeen?(sessionId: string, updatedAt: number): void;
  /** Makes the scratch folder of a new Ask chat. */
  ensureScratchChat?(name: string): Promise<string>;
  /** The agent's sign-in dialog: opened for a harness, closed when the focused session changes. */
  openSignIn?(harness: string, sessionId: string): void;
  closeSignIn?(): void;
  /** Hears every change of the window's list of chat sessions (the activity tracker). */
  sessionsChanged?(sessions: readonly Session[]): void;
}

let services: FeatureServices = {};

/** What the features have handed in so far. */
export const featureServices = (): FeatureServices => services;

/** Other features hand in their parts of the wiring at start. */
export function provideFeatureServices(next: Partial<FeatureServices>): void {
  services = { ...services, ...next };
}
