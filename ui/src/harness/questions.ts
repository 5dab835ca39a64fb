// The shared model of questions an agent asks the user.
import type { QuestionReply } from "./types";
import { obj, type Obj } from "./pick";

export interface AgentQuestionOption {
  id: string;
  label: string;
  description?: string;
}

export interface AgentQuestion {
  id: string;
  header?: string;
  prompt: string;
  multiSelect: boolean;
  allowCustom: boolean;
  options: AgentQuestionOption[];
}

const str = (v: unknown): string => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

function unique(ids: string[]): string[] {
  const seen = new Map<string, number>();
  return ids.map((raw) => {
    const id = raw || "option";
    const n = (seen.get(id) ?? 0) + 1;
    seen.set(id, n);
    return n === 1 ? id : `${id}:${n}`;
  });
}

export const CUSTOM_OPTION = "__custom__";

export function isCustomOption(o: AgentQuestionOption): boolean {
  return o.id === CUSTOM_OPTION || o.label.trim().toLowerCase() === "other";
}

export function parseAgentQuestions(input: unknown): AgentQuestion[] {
  const i = obj(input);
  const list = Array.isArray(input) ? input : Array.isArray(i?.questions) ? (i!.questions as unknown[]) : [];
  const raw = list.map((q) => obj(q)).filter((q): q is Obj => !!q);
  const ids = unique(raw.map((q) => str(q.id ?? q.questionId) || str(q.question ?? q.prompt ?? q.text ?? q.header)));
  return raw.map((q, index) => {
    const rawOptions = (Array.isArray(q.options) ? q.options : Array.isArray(q.choices) ? q.choices : []).map((o) =>
      typeof o === "string" ? { label: o } : obj(o) ?? {},
    );
    const optionIds = unique(rawOptions.map((o) => str(o.id ?? o.optionId ?? o.value) || str(o.label ?? o.title)));
    const options = rawOptions.map((o, k) => {
      const opt: AgentQuestionOption = { id: optionIds[k], label: str(o.label ?? o.title ?? o.value) };
      if (o.description) opt.description = str(o.description);
      return opt;
    });
    const q2: AgentQuestion = {
      id: ids[index],
      prompt: str(q.question ?? q.prompt ?? q.text ?? q.header),
      multiSelect: q.multiSelect === true || q.allowMultiple === true || q.multiple === true,
      allowCustom: q.allowCustom === true || q.custom === true || q.isOther === true || !options.length,
      options,
    };
    if (q.header) q2.header = str(q.header);
    return q2;
  });
}

export function questionSetTitle(questions: AgentQuestion[], fallback = "Question"): string {
  const q = questions[0];
  return q?.header || q?.prompt || fallback;
}

// The answer texts of one question: chosen labels and the free text.
export function answerTexts(q: AgentQuestion, reply: QuestionReply): string[] {
  if (reply.kind !== "answered") return [];
  const chosen = reply.answers[q.id] ?? [];
  const custom = reply.custom?.[q.id]?.trim() ?? "";
  if (!chosen.length) return q.allowCustom && custom ? [custom] : [];
  const out: string[] = [];
  for (const id of chosen) {
    const o = q.options.find((x) => x.id === id);
    if (o && isCustomOption(o)) {
      if (custom) out.push(custom);
    } else if (o) out.push(o.label);
  }
  return out;
}
