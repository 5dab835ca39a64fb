// The rules of the question form: the options a question offers (with
// "Other" when custom answers are allowed), when a question counts as
// answered, and the reply the answers make.

import { CUSTOM_OPTION, isCustomOption, type AgentQuestion, type AgentQuestionOption } from "../harness/questions";
import type { QuestionReply } from "../harness/types";

export interface QuestionAnswer {
  chosen: string[];
  custom: string;
}

export const EMPTY_ANSWER: QuestionAnswer = { chosen: [], custom: "" };

/** The options shown: the question's own, plus "Other" when custom answers are allowed and none is "Other" already. */
export function questionOptions(q: AgentQuestion): AgentQuestionOption[] {
  if (!q.allowCustom || !q.options.length || q.options.some(isCustomOption)) return q.options;
  return [...q.options, { id: CUSTOM_OPTION, label: "Other" }];
}

export const isOther = (q: AgentQuestion, id: string) => {
  const o = questionOptions(q).find((x) => x.id === id);
  return !!o && isCustomOption(o);
};

/** Choosing an option: single-select keeps one, multi-select toggles. */
export function choose(q: AgentQuestion, answer: QuestionAnswer, id: string): QuestionAnswer {
  if (!q.multiSelect) return { ...answer, chosen: [id] };
  const on = answer.chosen.includes(id);
  return { ...answer, chosen: on ? answer.chosen.filter((x) => x !== id) : [...answer.chosen, id] };
}

export function isAnswered(q: AgentQuestion, a: QuestionAnswer): boolean {
  if (!a.chosen.length) return q.allowCustom && a.custom.trim() !== "";
  if (!q.multiSelect && a.chosen.length !== 1) return false;
  return a.chosen.every((id) => !isOther(q, id) || a.custom.trim() !== "");
}

/** The reply for all questions: the answered ones' choices and texts, or "skipped" when none was answered. */
export function buildReply(questions: readonly AgentQuestion[], answers: readonly (QuestionAnswer | null)[]): QuestionReply {
  const out: Record<string, string[]> = {};
  const custom: Record<string, string> = {};
  questions.forEach((q, i) => {
    const a = answers[i];
    if (!a || !isAnswered(q, a)) return;
    out[q.id] = a.chosen;
    const text = a.custom.trim();
    if (text && (!a.chosen.length || a.chosen.some((id) => isOther(q, id)))) custom[q.id] = text;
  });
  if (!Object.keys(out).length) return { kind: "skipped" };
  return Object.keys(custom).length ? { kind: "answered", answers: out, custom } : { kind: "answered", answers: out };
}

/** The footer of a question that continues by itself: optional while more than 60 s remain, then a countdown. */
export function autoResolveText(autoResolveAt: number | undefined, now: number): string | null {
  if (autoResolveAt === undefined) return null;
  const left = Math.max(0, Math.ceil((autoResolveAt - now) / 1000));
  return left > 60 ? "Optional question" : `Continues without an answer in ${left}s`;
}
