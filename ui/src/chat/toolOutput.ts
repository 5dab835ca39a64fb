// Tool output left out of a stored transcript, fetched when a row opens.

import { fetchToolDetail } from "../sessionStore";

export const OUTPUT_GONE = "Output is no longer available.";

export async function loadToolOutput(sessionId: string | undefined, blockId: string, stepId?: string): Promise<string> {
  if (!sessionId) return OUTPUT_GONE;
  try {
    const text = await fetchToolDetail(sessionId, blockId, stepId);
    return text && text.trim() ? text : OUTPUT_GONE;
  } catch {
    return OUTPUT_GONE;
  }
}
