// The word under the caret that starts with a trigger character ("!" for
// saved prompts, "#" for tasks), and putting a text in its place.

export interface TriggerToken {
  /** Index of the trigger character. */
  start: number;
  /** Index after the word that holds it. */
  end: number;
  /** The text between the trigger and the caret. */
  query: string;
}

/** The trigger word at the caret; null when the caret's word does not start with the trigger, or the query holds one. */
export function findTriggerToken(text: string, caret: number, trigger = "!"): TriggerToken | null {
  const at = Math.max(0, Math.min(caret, text.length));
  let start = at;
  while (start > 0 && !/\s/.test(text[start - 1])) start--;
  if (text[start] !== trigger || start === at) return null;
  let end = start + 1;
  while (end < text.length && !/\s/.test(text[end])) end++;
  const query = text.slice(start + 1, at);
  return query.includes(trigger) ? null : { start, end, query };
}

/** The text with the token's word replaced (a blank kept before what follows), and the caret after the insertion. */
export function replaceTriggerToken(text: string, token: TriggerToken, insertion: string): { text: string; caret: number } {
  const before = text.slice(0, token.start);
  const after = text.slice(token.end);
  const gap = after !== "" && !/^\s/.test(after) ? " " : "";
  return { text: before + insertion + gap + after, caret: before.length + insertion.length };
}
