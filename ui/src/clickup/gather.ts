// Gathering a ClickUp task for an agent: its details, its attachments
// downloaded (up to ten, each at most the inline attachment limit) and the
// prompt naming the files that came and those that didn't.

import type { ClickupClient, ClickupTask } from "./client";
import { taskPrompt } from "./form";

/** The largest attachment downloaded for an agent (20 MiB). */
export const INLINE_ATTACHMENT_LIMIT = 20_971_520;
const MAX_FILES = 10;

export async function gatherTaskForAgent(client: ClickupClient, task: ClickupTask): Promise<{ prompt: string; paths: string[] }> {
  let details = null;
  try {
    details = await client.taskDetails(task.id);
  } catch (error) {
    console.warn("Couldn't load the ClickUp task details", error);
  }
  const withId = (details?.attachments ?? []).filter((a) => a.id);
  const chosen = withId.filter((a) => a.size === null || a.size <= INLINE_ATTACHMENT_LIMIT).slice(0, MAX_FILES);
  const results = await Promise.all(chosen.map((a) => client.downloadAttachment(task.id, a.id).then((f) => ({ a, f }), () => null)));
  const downloaded = results.filter((r): r is NonNullable<typeof r> => r !== null);
  const gotIds = new Set(downloaded.map((r) => r.a.id));
  const missing = withId.filter((a) => !gotIds.has(a.id)).map((a) => ({ title: a.title, url: a.url }));
  return {
    prompt: taskPrompt(details?.task ?? task, downloaded.map((r) => r.f.name), missing),
    paths: downloaded.map((r) => r.f.path),
  };
}
