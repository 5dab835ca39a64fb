// A composer's prompt improver: ✨ rewrites the draft in place through an AI
// helper (the targets the overview's writers use), keeps the original at
// hand, learns from what the user keeps, and offers a repeated request as a
// standing rule of the project's AGENTS.md.

import { useCallback, useEffect, useRef, useState } from "react";
import {
  STALE_TEXT,
  callHelperTool,
  helperAvailable,
  improveBlockReason,
  improvePrompt,
  learnFromReply,
  readImproveMemory,
  readImproveSettings,
  recentTurnsText,
  ruleOffer,
  saveImproveMemory,
  snoozedRule,
  withStandingRule,
  type ImproveRule,
} from "../aiHelper";
import { readTextFile, writeTextFile } from "../files";
import { harnessLabel } from "../harness/types";
import { pathKey, projectName } from "../lib/paths";
import { prefs } from "../lib/preferences";
import { probeAgentTools } from "../models";
import { writerTargets } from "../overview";

export type ImproveView =
  | { kind: "idle" }
  | { kind: "running" }
  | { kind: "failed"; message: string }
  | {
      kind: "applied";
      original: string;
      rewrite: string;
      generated: string;
      showing: "rewrite" | "original";
      helper: string;
      fallback?: string;
    }
  | { kind: "stale"; rewrite: string; helper: string };

export type RuleView =
  | { kind: "offer"; rule: ImproveRule }
  | { kind: "done"; message: string }
  | { kind: "error"; message: string }
  | null;

const NOT_FOUND = /os error 2|no such file|cannot find the file/i;

/** A rewrite replaced the text: the composer plays the reveal from `from` while the change is fresh. */
export interface RevealMarker {
  id: number;
  from: string;
  /** Date.now() of the change. */
  at: number;
}

export interface ImproverInput {
  available: boolean;
  scope: string;
  text: string;
  folder: string;
  harness: string;
  turns: readonly { role: "user" | "assistant"; text: string }[];
  setText(text: string): void;
}

export function usePromptImprover(input: ImproverInput) {
  const [view, setView] = useState<ImproveView>({ kind: "idle" });
  const [rule, setRule] = useState<RuleView>(null);
  const [peeking, setPeeking] = useState(false);
  const [reveal, setReveal] = useState<RevealMarker | null>(null);
  const replaceText = (from: string, to: string) => {
    latest.current.setText(to);
    setReveal((r) => ({ id: (r?.id ?? 0) + 1, from, at: Date.now() }));
  };
  const run = useRef<{ n: number; abort: AbortController } | null>(null);
  const startedWith = useRef("");
  const latest = useRef(input);
  latest.current = input;
  const settings = readImproveSettings();
  const visible = input.available && settings.enabled;
  const blocked = improveBlockReason(input.text);

  const stop = useCallback(() => {
    run.current?.abort.abort();
    run.current = null;
  }, []);

  useEffect(() => {
    stop();
    setView({ kind: "idle" });
  }, [input.scope, visible, stop]);

  const start = async (draft: string, original: string) => {
    stop();
    const abort = new AbortController();
    const n = (run.current?.n ?? 0) + 1;
    run.current = { n, abort };
    startedWith.current = latest.current.text;
    setView({ kind: "running" });
    const { folder, harness, turns } = latest.current;
    const s = readImproveSettings();
    const memory = readImproveMemory();
    const key = pathKey(folder);
    const context = {
      projectName: projectName(folder),
      turns: recentTurnsText(turns),
      settings: s,
      memory: s.learn ? memory : { ...memory, samples: [] },
      projectKey: key,
    };
    const targets = writerTargets(harness, s.helper, prefs.aiHelper.load());
    try {
      await probeAgentTools().catch(() => undefined);
      const out = await improvePrompt(draft, context, targets, {
        isAvailable: helperAvailable,
        run: (t, prompt, options) =>
          callHelperTool(t, prompt, {
            ...options,
            cwd: folder,
            ...(s.effort ? { modelSettings: { effort: s.effort } } : {}),
            signal: abort.signal,
          }),
        label: harnessLabel,
        signal: abort.signal,
      });
      if (run.current?.n !== n) return;
      run.current = null;
      if (!out.ok) {
        setView(
          out.cancelled
            ? { kind: "idle" }
            : { kind: "failed", message: out.message },
        );
        return;
      }
      if (s.learn) {
        // Applied to the memory as stored now: the reply took a while, and
        // offers snoozed, glossaries edited or other composers' learning
        // saved meanwhile must stay.
        const learned = learnFromReply(
          readImproveMemory(),
          key,
          projectName(folder),
          out.learned,
          context.memory.samples,
        );
        saveImproveMemory(learned);
        const offered = s.suggestRules ? ruleOffer(learned, key, folder) : null;
        if (offered) setRule({ kind: "offer", rule: offered });
      }
      if (latest.current.text !== startedWith.current) {
        setView({ kind: "stale", rewrite: out.text, helper: out.helper });
        return;
      }
      replaceText(startedWith.current, out.text);
      setView({
        kind: "applied",
        original,
        rewrite: out.text,
        generated: out.text,
        showing: "rewrite",
        helper: out.helper,
        ...(out.fallback ? { fallback: out.fallback } : {}),
      });
    } catch (e) {
      if (run.current?.n !== n) return;
      run.current = null;
      setView({
        kind: "failed",
        message: `Couldn't improve the prompt: ${e instanceof Error ? e.message : String(e)}. Your text is unchanged.`,
      });
    }
  };

  const trigger = () => {
    if (run.current) {
      stop();
      setView({ kind: "idle" });
      return;
    }
    if (!visible || blocked) return;
    const text = latest.current.text;
    if (
      view.kind === "applied" &&
      view.showing === "rewrite" &&
      text === view.rewrite
    )
      void start(view.original, view.original);
    else void start(text, view.kind === "applied" ? view.original : text);
  };

  /** Escape: true when it stopped a run. */
  const cancel = () => {
    if (!run.current) return false;
    stop();
    setView({ kind: "idle" });
    return true;
  };

  const recordSend = (sent: string) => {
    const s = readImproveSettings();
    if (
      view.kind === "applied" &&
      view.showing === "rewrite" &&
      s.learn &&
      sent
    ) {
      const memory = readImproveMemory();
      if (sent === view.generated)
        saveImproveMemory({ ...memory, accepted: memory.accepted + 1 });
      else
        saveImproveMemory({
          ...memory,
          edited: memory.edited + 1,
          samples: [
            ...memory.samples,
            { rewrite: view.rewrite, sent, at: Date.now() },
          ].slice(-8),
        });
    }
    setView({ kind: "idle" });
  };

  const updateRule = (
    change: (r: ImproveRule) => ImproveRule,
    target: ImproveRule,
  ) => {
    const key = pathKey(latest.current.folder);
    const memory = readImproveMemory();
    const project = memory.projects[key];
    if (!project) return;
    saveImproveMemory({
      ...memory,
      projects: {
        ...memory.projects,
        [key]: {
          ...project,
          rules: project.rules.map((r) =>
            r.text === target.text ? change(r) : r,
          ),
        },
      },
    });
  };

  const addRule = async (target: ImproveRule) => {
    const folder = latest.current.folder;
    const file = `${folder}${/\\/.test(folder) && !folder.includes("/") ? "\\" : "/"}AGENTS.md`;
    let current = "";
    let created = false;
    try {
      current = await readTextFile(file);
    } catch (e) {
      if (!NOT_FOUND.test(String(e instanceof Error ? e.message : e)))
        return setRule({
          kind: "error",
          message: "Couldn't read AGENTS.md, so nothing was added.",
        });
      created = true;
    }
    const next = withStandingRule(current, target.text);
    try {
      if (next !== null) await writeTextFile(file, next);
    } catch {
      return setRule({
        kind: "error",
        message: "Couldn't save AGENTS.md. Check the file isn't read-only.",
      });
    }
    updateRule((r) => ({ ...r, state: "added" }), target);
    const done: RuleView = {
      kind: "done",
      message: created
        ? "Created AGENTS.md with this rule."
        : "Added to AGENTS.md.",
    };
    setRule(done);
    // The note fades on its own; an offer or note that replaced it meanwhile stays.
    setTimeout(() => setRule((r) => (r === done ? null : r)), 6000);
  };

  return {
    visible,
    view,
    blocked,
    running: view.kind === "running",
    reveal,
    rule,
    trigger,
    cancel,
    recordSend,
    dismiss: () => (stop(), setView({ kind: "idle" })),
    peekText:
      view.kind === "applied" && peeking
        ? view.showing === "rewrite"
          ? view.original
          : view.rewrite
        : null,
    setPeeking,
    toggleOriginal: () => {
      if (view.kind !== "applied") return;
      // The shown version keeps whatever was typed into it.
      const shown = latest.current.text;
      const next =
        view.showing === "rewrite"
          ? { ...view, rewrite: shown, showing: "original" as const }
          : { ...view, original: shown, showing: "rewrite" as const };
      latest.current.setText(
        next.showing === "original" ? next.original : next.rewrite,
      );
      setPeeking(false);
      setView(next);
    },
    restoreOriginal: () => {
      if (view.kind === "applied" && view.showing === "rewrite")
        latest.current.setText(view.original);
      setView({ kind: "idle" });
    },
    acceptRewrite: () => {
      if (view.kind !== "stale") return;
      const original = latest.current.text;
      replaceText(original, view.rewrite);
      setView({
        kind: "applied",
        original,
        rewrite: view.rewrite,
        generated: view.rewrite,
        showing: "rewrite",
        helper: view.helper,
      });
    },
    addRule: (r: ImproveRule) => void addRule(r),
    snoozeRule: (r: ImproveRule) => (updateRule(snoozedRule, r), setRule(null)),
    neverRule: (r: ImproveRule) => (
      updateRule((x) => ({ ...x, state: "never" }), r),
      setRule(null)
    ),
    staleText: STALE_TEXT,
  };
}

export type PromptImprover = ReturnType<typeof usePromptImprover>;
