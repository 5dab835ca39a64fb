// The star prompt's one state per window, shared by every place that shows
// it: asked once at start (and again on each window focus), starred on a
// press, dismissed for good through local storage.

import { openUrl } from "../lib/drag";
import { githubStarRepository, githubStarStatus, PRODUCT_REPOSITORY_URL } from "./client";

export type StarPromptState = "loading" | "hidden" | "visible" | "starring";

export const STAR_PROMPT_DISMISSED_KEY = "orvex.githubStarPrompt.dismissed.v1";

let state: StarPromptState = "loading";
let pendingStatus: Promise<void> | null = null;
let pendingStar: Promise<void> | null = null;
const listeners = new Set<(state: StarPromptState) => void>();

function set(next: StarPromptState): void {
  if (next === state) return;
  state = next;
  for (const listener of [...listeners]) listener(state);
}

function dismissed(): boolean {
  try {
    return localStorage.getItem(STAR_PROMPT_DISMISSED_KEY) === "1";
  } catch {
    return false;
  }
}

export const starPromptState = (): StarPromptState => state;

export function subscribeStarPrompt(listener: (state: StarPromptState) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Asks GitHub whether the program's repository is starred; without `force` only the first time. */
export function refreshGithubStarPrompt(force = false): Promise<void> {
  if (dismissed()) {
    set("hidden");
    return Promise.resolve();
  }
  if (pendingStar) return pendingStar;
  if (pendingStatus) return pendingStatus;
  if (!force && state !== "loading") return Promise.resolve();
  const first = state === "loading";
  const keep = () => {
    if (first) set("hidden");
  };
  pendingStatus = githubStarStatus()
    .then(
      (answer) => {
        if (answer === "starred") set("hidden");
        else if (answer === "notStarred") set("visible");
        else keep();
      },
      keep,
    )
    .finally(() => {
      pendingStatus = null;
    });
  return pendingStatus;
}

/** Stars the repository; a failure shows the prompt again and opens the repository's page. */
export function starOwnRepository(): Promise<void> {
  if (pendingStar) return pendingStar;
  set("starring");
  pendingStar = githubStarRepository()
    .then(
      () => set("hidden"),
      () => {
        set("visible");
        if (PRODUCT_REPOSITORY_URL) void openUrl(PRODUCT_REPOSITORY_URL).catch(() => {});
      },
    )
    .finally(() => {
      pendingStar = null;
    });
  return pendingStar;
}

/** Never shows the prompt again in this installation. */
export function dismissGithubStarPrompt(): void {
  try {
    localStorage.setItem(STAR_PROMPT_DISMISSED_KEY, "1");
  } catch {
    /* the prompt still hides for this window */
  }
  set("hidden");
}

/** Back to the start (tests, automation). */
export function resetStarPrompt(next: StarPromptState = "loading"): void {
  pendingStatus = null;
  pendingStar = null;
  set(next);
}
