// The agent's open question, one question at a time: options as a list with
// roving focus and digit shortcuts, "Other" with its text field, Back,
// Continue and Skip, and the countdown of a question that continues by itself.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { parseAgentQuestions, questionSetTitle } from "../harness/questions";
import type { QuestionReply } from "../harness/types";
import { autoResolveText, buildReply, choose, EMPTY_ANSWER, isAnswered, isOther, questionOptions, type QuestionAnswer } from "./questionForm";

export interface QuestionPrompt {
  requestId: string;
  questions: unknown;
  title?: string;
  autoResolveAt?: number;
}

export interface QuestionFormProps {
  prompt: QuestionPrompt;
  onReply(requestId: string, reply: QuestionReply): void;
  onInteraction?: (requestId: string) => void;
}

function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

export function QuestionForm({ prompt, onReply, onInteraction }: QuestionFormProps) {
  const questions = useMemo(() => parseAgentQuestions(prompt.questions), [prompt.questions]);
  const [index, setIndex] = useState(0);
  const [answers, setAnswers] = useState<(QuestionAnswer | null)[]>([]);
  const [focus, setFocus] = useState(0);
  const list = useRef<HTMLDivElement>(null);
  const other = useRef<HTMLInputElement>(null);
  const now = useNow(prompt.autoResolveAt !== undefined);
  // A new request starts over.
  useEffect(() => {
    setIndex(0);
    setAnswers([]);
    setFocus(0);
  }, [prompt.requestId]);
  const q = questions[index];
  if (!q) return null;
  const options = questionOptions(q);
  const answer = answers[index] ?? EMPTY_ANSWER;
  const answered = isAnswered(q, answer);
  const last = index === questions.length - 1;
  const setAnswer = (next: QuestionAnswer) => setAnswers((all) => Object.assign([...all], { [index]: next }));
  const interact = () => onInteraction?.(prompt.requestId);
  const finish = (all: (QuestionAnswer | null)[]) => onReply(prompt.requestId, buildReply(questions, all));
  const advance = (all: (QuestionAnswer | null)[]) => {
    if (last) finish(all);
    else {
      setIndex(index + 1);
      setFocus(0);
    }
  };
  const pick = (k: number) => {
    const option = options[k];
    if (!option) return;
    setAnswer(choose(q, answer, option.id));
    setFocus(k);
    if (isOther(q, option.id)) requestAnimationFrame(() => other.current?.focus());
  };
  const focusRow = (k: number) => {
    setFocus(k);
    list.current?.querySelectorAll<HTMLElement>("[data-question-option]")[k]?.focus();
  };
  const onListKey = (e: KeyboardEvent) => {
    const n = options.length;
    if (!n || (e.target as HTMLElement).tagName === "INPUT") return;
    if (e.key === "ArrowDown") focusRow((focus + 1) % n);
    else if (e.key === "ArrowUp") focusRow((focus - 1 + n) % n);
    else if (e.key === "Home") focusRow(0);
    else if (e.key === "End") focusRow(n - 1);
    else if (e.key === "Enter" || e.key === " ") pick(focus);
    else if (/^[1-9]$/.test(e.key) && !e.ctrlKey && !e.metaKey && !e.altKey) {
      // A digit past the last option does nothing.
      const k = Number(e.key) - 1;
      if (k < n) pick(k);
    } else return;
    e.preventDefault();
  };
  const otherChosen = answer.chosen.some((id) => isOther(q, id));
  const showField = (q.allowCustom && !options.length) || otherChosen;
  const footer = autoResolveText(prompt.autoResolveAt, now);
  const otherId = options.find((o) => isOther(q, o.id))?.id;
  return (
    <div
      className="question-form"
      data-question-form={prompt.requestId}
      role="group"
      aria-label={q.header || prompt.title || "Question"}
      onPointerDown={interact}
      onClick={interact}
      onKeyDown={interact}
      onPaste={interact}
      onChange={interact}
    >
      <div className="question-form-header">
        <span className="question-form-title">{q.header || prompt.title || questionSetTitle(questions)}</span>
        {questions.length > 1 && (
          <span className="question-form-position">
            {index + 1} of {questions.length}
          </span>
        )}
        <button
          type="button"
          className="question-form-skip"
          onClick={() => {
            const all = Object.assign([...answers], { [index]: null });
            setAnswers(all);
            advance(all);
          }}
        >
          Skip
        </button>
      </div>
      <div className="question-form-prompt">{q.prompt}</div>
      {q.multiSelect && <div className="question-form-hint">Select all that apply</div>}
      {options.length > 0 && (
        <div ref={list} className="question-form-options" role="listbox" aria-multiselectable={q.multiSelect || undefined} onKeyDown={onListKey}>
          {options.map((o, k) => {
            const on = answer.chosen.includes(o.id);
            return (
              <button
                key={o.id}
                type="button"
                role="option"
                aria-selected={on}
                aria-pressed={on}
                tabIndex={k === focus ? 0 : -1}
                data-question-option={o.id}
                className="question-form-option"
                onClick={() => pick(k)}
              >
                {k < 9 && <kbd className="question-form-key">{k + 1}</kbd>}
                <span className="question-form-option-text">
                  <span>{o.label}</span>
                  {o.description && <span className="question-form-option-description">{o.description}</span>}
                </span>
              </button>
            );
          })}
        </div>
      )}
      {showField && (
        <input
          ref={other}
          className="question-form-other"
          placeholder="Type your answer"
          aria-label="Type your answer"
          value={answer.custom}
          onFocus={() => {
            if (otherId && !otherChosen) setAnswer(choose(q, answer, otherId));
          }}
          onChange={(e) => {
            const next = { ...answer, custom: e.target.value };
            if (otherId && !next.chosen.includes(otherId)) next.chosen = q.multiSelect ? [...next.chosen, otherId] : [otherId];
            setAnswer(next);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" && answered) {
              e.preventDefault();
              advance(answers);
            }
          }}
        />
      )}
      <div className="question-form-footer">
        {footer && (
          <span className="question-form-countdown" title={footer === "Optional question" ? undefined : "Interact to keep this question open."}>
            {footer}
          </span>
        )}
        <span className="question-form-spacer" />
        {index > 0 && (
          <button type="button" className="question-form-button" onClick={() => setIndex(index - 1)}>
            Back
          </button>
        )}
        <button type="button" className="question-form-button question-form-primary" data-question-continue disabled={!answered} onClick={() => advance(answers)}>
          Continue
        </button>
      </div>
    </div>
  );
}
