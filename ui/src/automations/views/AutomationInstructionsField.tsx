// The automation's instructions: a text area over a layer that repeats its
// text and paints each known skill invocation, and the "/" suggestions of the
// record's agent tool and project. The saved-prompt menu ("!") of the editor
// keeps the first claim on the keys.

import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type RefObject,
} from "react";
import {
  CommandPicker,
  filterCommands,
  replaceToken,
  tokenAtCaret,
} from "../../composer";
import { Popover } from "../../lib/popover";
import { refreshComposerSkills, useComposerSkills } from "../../prompts";
import { splitSkillTokens } from "../../skills";

export interface AutomationInstructionsFieldProps {
  textRef: RefObject<HTMLTextAreaElement | null>;
  /** The record's key for the skill catalog: its id, or one of its own for a new record. */
  recordKey: string;
  value: string;
  harness: string;
  cwd: string;
  onChange(text: string): void;
  /** The saved-prompt menu's turn at a key press and a caret move: true when it took the key. */
  onPromptKey(e: KeyboardEvent<HTMLTextAreaElement>): boolean;
  onCaret(el: HTMLTextAreaElement): void;
}

interface Slash {
  query: string;
  start: number;
  end: number;
}

export function AutomationInstructionsField(
  props: AutomationInstructionsFieldProps,
) {
  const { textRef, value, harness, cwd } = props;
  const context = useMemo(
    () => ({ id: `automation:${props.recordKey}`, harness, cwd }),
    [props.recordKey, harness, cwd],
  );
  const skills = useComposerSkills(context);
  const [slash, setSlash] = useState<Slash | null>(null);
  const [active, setActive] = useState(0);
  const layer = useRef<HTMLDivElement>(null);
  const anchor = useRef<HTMLSpanElement>(null);
  const known = useMemo(
    () => new Set(skills.entries.map((e) => e.invocation)),
    [skills],
  );
  const rows = slash
    ? filterCommands(skills.entries, slash.query, skills.native)
    : [];
  const open = !!slash;

  // The list is read when the field opens and again whenever the suggestions open.
  useEffect(() => refreshComposerSkills(context), [context]);
  useEffect(() => {
    if (open) refreshComposerSkills(context);
  }, [open, context]);
  useEffect(() => setActive(0), [slash?.query, harness, cwd]);

  const read = (el: HTMLTextAreaElement) => {
    props.onCaret(el);
    const token =
      el.selectionStart === el.selectionEnd
        ? tokenAtCaret(el.value, el.selectionStart, skills.native)
        : null;
    setSlash(
      token?.kind === "slash"
        ? { query: token.query, start: token.start, end: token.end }
        : null,
    );
  };
  const choose = (i: number) => {
    const row = rows[i];
    if (!row || !slash) return;
    const placed = replaceToken(value, slash, `/${row.entry.invocation}`);
    props.onChange(placed.text);
    setSlash(null);
    requestAnimationFrame(() => {
      textRef.current?.focus();
      textRef.current?.setSelectionRange(placed.caret, placed.caret);
    });
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (props.onPromptKey(e)) return;
    if (!slash || e.nativeEvent.isComposing) return;
    const count = rows.length;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      if (!count) return;
      e.preventDefault();
      setActive((a) => (a + (e.key === "ArrowDown" ? 1 : -1) + count) % count);
    } else if (
      (e.key === "Tab" || (e.key === "Enter" && !e.shiftKey)) &&
      count
    ) {
      e.preventDefault();
      choose(Math.min(active, count - 1));
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      setSlash(null);
    }
  };

  const runs = splitSkillTokens(value, known);
  const marked = slash ? slash.start : -1;
  let at = 0;
  return (
    <div className="automation-instructions-field">
      <div
        ref={layer}
        className="automation-instructions automation-instructions-layer"
        aria-hidden
      >
        {runs.map((run, i) => {
          const from = at;
          at += run.text.length;
          const cut = marked >= from && marked < at ? marked - from : -1;
          const body = (text: string) =>
            run.skill ? (
              <span className="automation-skill-token">{text}</span>
            ) : (
              text
            );
          if (cut < 0) return <span key={i}>{body(run.text)}</span>;
          return (
            <span key={i}>
              {body(run.text.slice(0, cut))}
              <span ref={anchor} />
              {body(run.text.slice(cut))}
            </span>
          );
        })}
        {marked >= at && <span ref={anchor} />}
        {value.endsWith("\n") ? "\n\u200b" : ""}
      </div>
      <textarea
        ref={textRef}
        aria-label="Instructions"
        className="automation-instructions automation-instructions-input"
        placeholder="Tell the agent what to do when this automation runs…"
        spellCheck={false}
        value={value}
        onChange={(e) => {
          props.onChange(e.target.value);
          read(e.currentTarget);
        }}
        onClick={(e) => read(e.currentTarget)}
        onKeyUp={(e) => read(e.currentTarget)}
        onKeyDown={onKeyDown}
        onBlur={() => setSlash(null)}
        onScroll={(e) =>
          layer.current && (layer.current.scrollTop = e.currentTarget.scrollTop)
        }
      />
      {slash && (
        <Popover
          anchor={anchor}
          side="bottom"
          align="start"
          width={300}
          maxHeight={194}
          gap={18}
          onDismiss={() => setSlash(null)}
        >
          <CommandPicker
            rows={rows}
            query={slash.query}
            active={Math.min(active, Math.max(0, rows.length - 1))}
            onHover={setActive}
            onChoose={choose}
          />
        </Popover>
      )}
    </div>
  );
}
