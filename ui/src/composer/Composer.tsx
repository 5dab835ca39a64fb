// The input box at the bottom of a session's chat: it edits the next message,
// opens the "/" and "@" pickers, carries the toolbar (plus menu, model and
// access pickers, send or stop), shows the messages waiting in the queue, and
// hands a finished message to the turn driver. Unsent text is kept per
// session across reloads.

import { usePromptImprover } from "./promptImprover";
import { IMPROVE_COMMAND, ImproveButton, ImproverStatus, PromptReveal, peekField } from "./ImproverViews";
import { commandMatches } from "../keys";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { harnessCanSteer } from "../harness/client";
import { harnessLabel } from "../harness/types";
import { MoreHorizontal, Send, Stop, X } from "../lib/icons";
import { isMac } from "../lib/platform";
import { prefs } from "../lib/preferences";
import {
  canResendLastTurn,
  dismissUsageLimit,
  isImeComposing,
  isInteractiveClaude,
  lastUserTurn,
  registerLastTurnEditToggle,
  resumeNow,
  setEditingLastTurn,
  setResumeAtReset,
  sideQuestionTurn,
  takeQuickCard,
  windowTurnDriver,
  accountMoves,
  canHoldDraft,
  saveDraft,
  RESTORE_COMPOSER_INPUT_EVENT,
  type FollowUpBehavior,
} from "../turns";
import type { Attachment } from "../harness/types";
import { ChatFooter, selectedProviderAccount, UsageLimitNotice } from "../usage";
import { currentSessionHost, isBlankSession, stopOrchestrationFor, type Session, type SessionPaneViewProps } from "../workspace";
import { NoteCard, QUOTE_TO_COMPOSER_EVENT, QuestionForm, SIDE_QUESTION_EVENT } from "../chat";
import { readNoteCard } from "./noteCard";
import { isLocalSearchableFolder } from "../files";
import { SIDE_QUESTION_HARNESSES, commandEntries, filterCommands, removeToken, replaceToken, tokenAtCaret, type CaretToken } from "./commands";
import type { CommandEntry } from "../prompts";
import { composerDrafts } from "./drafts";
import { AttachmentTray, attachmentPromptText, attachmentTrays, sentAttachments, useAttachToChat, useAttachmentDrop, useAttachmentTray, type ComposerAttachment } from "../attachments";
import { appendQuote, composeMessage, recallHistory, sendKeyAction, type ComposerMode, type KeyAction } from "./message";
import { mentionCandidates, mentionSources, mentionTexts, type MentionCandidate } from "./mentions";
import { HandoffCard, InboxCard, readHandoffCard, readInboxCard } from "./InboxCard";
import { McpForm } from "./McpForm";
import { openUrl } from "../lib/drag/opener";
import { QueuePanel } from "./QueuePanel";
import { ComposerRunner } from "./ComposerRunner";
import { ComposerProjectPicker } from "./ProjectPickerButton";
import { otherAccounts, pickerAccount, withHost } from "./limitAccounts";
import { refreshComposerSkills, useComposerSkills } from "../prompts";
import { setSessionAccess, setSessionModel } from "./sessionChoices";
import { BrowserPanelToggle } from "../browser";
import { AccessPicker, AntigravityAgentPicker, MODE_LABELS, PlusMenu, WorkInPicker } from "./ToolbarPickers";
import { acceptsAttachments, SettingPills, useChosenModel, useModelSource } from "../models";
import { SessionModelPicker } from "./SessionModelPicker";
import { useToolbarFit } from "./toolbarFit";
import { CommandPicker, MentionPicker } from "./TokenPicker";
import { FolderPicker, McpPicker, NewSkillForm } from "./ChoiceDialogs";
import { PromptMenu, TaskMenu, useTaskSource } from "./TriggerMenus";
import { promptSource, useTriggerPicker } from "../prompts";
import { markPromptUsed, replaceTriggerToken, type SavedPrompt, type TriggerToken } from "../prompts";
import { taskInsertionText, type TaskCandidate } from "../tasks";
import { placeSessionInFolder, sessionFolders, type FolderChoice } from "./folderChoice";
import { createSkillFile, type SkillScope } from "./newSkill";
import { insertTagToken, OPEN_MCP_SETTINGS_EVENT, tagFor, tagsInText, type McpServerRow, type McpServerTag } from "../mcp";
import { currentRootActions } from "../workspace";
import { WorkspaceControls, workspaceModeOf } from "../worktrees";
import { cloudTaskFeed, useComposerCloud } from "../cloudTasks";
import { samePath } from "../lib/paths";
import { useNativeTerminalPanel } from "../claudeInteractive";
import { useOperatorAccess } from "./operatorAccess";

export const RESTORE_INPUT_EVENT = RESTORE_COMPOSER_INPUT_EVENT;
export const COMPOSER_PLACEHOLDER = "Ask, build, / for commands, @ for references... ";

function usePreference<T>(load: () => T, event: string): T {
  const [value, setValue] = useState(load);
  useEffect(() => {
    const on = () => setValue(load());
    window.addEventListener(event, on);
    window.addEventListener("storage", on);
    return () => {
      window.removeEventListener(event, on);
      window.removeEventListener("storage", on);
    };
  }, [load, event]);
  return value;
}

const loadFollowUp = () => prefs.followUpBehavior.load();

function buttonLabel(action: KeyAction): string {
  if (action === "queue") return "Queue follow-up";
  if (action === "steer") return "Steer active turn";
  return "Send";
}

function buttonTitle(busy: boolean, canSteer: boolean, interactiveClaude: boolean, preference: "queue" | "steer"): string {
  const keys = isMac ? "Cmd+Enter" : "Ctrl+Enter";
  if (!busy) return "Send";
  if (interactiveClaude) return `Click / Enter → Queue\n${keys} → Send now (stops Claude's turn first)`;
  if (!canSteer) return "Click / Enter → Queue";
  return preference === "queue" ? `Click / Enter → Queue\n${keys} → Steer` : `Click / Enter → Steer\n${keys} → Queue`;
}

const CLOUD_OUTSIDE_CHECKOUT = "Switch to Current checkout before starting a cloud task. Local worktree choices are not cloud environments.";
/** Modes a cloud task cannot honour: it starts right away on the provider's servers. */
const CLOUD_CONFLICTING_MODES: ReadonlySet<ComposerMode> = new Set(["plan", "draft", "orchestrator", "operator"]);
const outsideCheckout = (s: SessionPaneViewProps["session"]) =>
  workspaceModeOf(s) === "worktree" || !!s.worktreeRemoved || (!!s.worktreeCwd && !samePath(s.worktreeCwd, s.cwd));

const MODE_WORDS: Record<ComposerMode, string> = { plan: "plan", operator: "operator", whiteboard: "whiteboard", orchestrator: "orchestrator", draft: "draft" };
const leadingMode = (text: string, allowed: readonly ComposerMode[]): ComposerMode | null => {
  const m = /^\s*\/([a-z]+)(?:\s|$)/i.exec(text);
  const word = m?.[1].toLowerCase();
  return allowed.find((mode) => MODE_WORDS[mode] === word) ?? null;
};
const withoutLeading = (text: string, mode: ComposerMode) => text.replace(new RegExp(`^\\s*/${MODE_WORDS[mode]}(?:\\s+|$)`, "i"), "");

interface OpenPicker {
  token: CaretToken;
  active: number;
}

type ChoiceDialog = { kind: "folder" } | { kind: "mcp"; caret: number } | { kind: "skill"; query: string; token: CaretToken };

export const Composer = memo(function Composer({ session, focused, composerFocusToken }: SessionPaneViewProps) {
  const drafts = composerDrafts();
  // The stored draft, else the text a new chat starts from (a fork's conversation so far).
  const [text, setTextState] = useState(() => drafts.text(session.id) || (typeof session.composerSeed === "string" && !session.handoffCard && !session.inboxCard ? session.composerSeed : ""));
  const [mode, setMode] = useState<ComposerMode | null>(null);
  const [recall, setRecall] = useState<{ index: number; text: string }>({ index: -1, text: "" });
  const [picker, setPicker] = useState<OpenPicker | null>(null);
  const [dismissedAt, setDismissedAt] = useState<number | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  // The field grows with its text (up to the stylesheet's limit); where the
  // engine cannot size a field to its content, its height follows the text here.
  useLayoutEffect(() => {
    const el = field.current;
    if (!el || (typeof CSS !== "undefined" && CSS.supports?.("field-sizing", "content"))) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight}px`;
  }, [text]);
  // The dialog a command opened, the folder chosen for "/add-to-folder" and the MCP tags of this message.
  const [dialog, setDialog] = useState<ChoiceDialog | null>(null);
  const [folderChosen, setFolderChosen] = useState(false);
  const [mcpTags, setMcpTags] = useState<McpServerTag[]>([]);
  // Editing the last message: the attachments it goes out with again.
  const [editing, setEditing] = useState<{ attachments: Attachment[] } | null>(null);
  const toolbar = useRef<HTMLDivElement>(null);
  const fit = useToolbarFit(toolbar);
  const [moreOpen, setMoreOpen] = useState(false);
  const preference = usePreference(loadFollowUp, "orvex:follow-up-behavior-change");
  // Files waiting to go with the next message (none for agents that take no attachments).
  const tray = useAttachmentTray(session.id);
  const attachable = acceptsAttachments(session.harness) && !session.worktreeRemoved;
  // Files and texts other views hand to the chat go to the focused pane's composer, when it is shown.
  useAttachToChat(session.id, field, !!focused && attachable);
  // An agent that takes no attachments drops those waiting.
  const takesAttachments = acceptsAttachments(session.harness);
  useEffect(() => {
    if (!takesAttachments) attachmentTrays().clear(session.id);
  }, [takesAttachments, session.id]);
  const busy = !!session.busy;
  const interactiveClaude = isInteractiveClaude(session);
  const canSteer = harnessCanSteer(session.harness) && !interactiveClaude;
  const disabled = !!session.worktreeRemoved;
  // A local chat that is idle and holds no draft yet can keep this message as one.
  const onMachine = session.cwd.startsWith("remote://");
  // A session on another machine keeps drafts when its host does.
  const canSaveDraft = (!onMachine || session.remoteFeatures?.drafts === true) && canHoldDraft(session);
  const modelSource = useModelSource();
  const chosenModel = useChosenModel(session.harness, session.model, session.modelSettings ?? {});
  // A local chat of its own (not an inbox ask, not a worker of a run) may lead an orchestration run.
  const orchestratorAllowed = !onMachine && !session.inboxAsk && !(typeof session.orchestrationLeadId === "string" && session.orchestrationLeadId !== "" && session.orchestrationLeadId !== session.id);
  const modes: ComposerMode[] = ["plan", "operator", "whiteboard", ...(orchestratorAllowed ? (["orchestrator"] as const) : []), ...(canSaveDraft ? (["draft"] as const) : [])];
  const sources = mentionSources();
  const [, sourcesChanged] = useState(0);
  useEffect(() => sources.subscribe?.(() => sourcesChanged((n) => n + 1)), [sources]);
  const notesOn = !!sources.notesEnabled?.();
  const realProject = isLocalSearchableFolder(session.cwd);
  const skills = useComposerSkills(session);
  // A chat that has not started may run as a cloud task of its provider instead.
  const cloud = useComposerCloud({
    draftId: session.id,
    harness: session.harness,
    cwd: session.cwd,
    accountId: session.providerAccountId || selectedProviderAccount(session.harness, session.cwd),
    blockCount: session.blocks.length,
    inboxAsk: !!session.inboxAsk,
    remote: session.cwd.startsWith("remote://"),
    nativeResume: !!session.providerSessionId || !!session.sidechat,
    disabledReason: outsideCheckout(session) ? CLOUD_OUTSIDE_CHECKOUT : null,
    onOutcome: (outcome) => void cloudTaskFeed().takeOutcome(outcome),
  });

  const setText = useCallback(
    (next: string) => {
      setTextState(next);
      drafts.setText(session.id, next);
      drafts.markPendingInput(session.id, next.trim() !== "");
    },
    [drafts, session.id],
  );

  const focusField = useCallback(() => requestAnimationFrame(() => field.current?.focus()), []);
  const nativeTerminal = useNativeTerminalPanel(session.id, focusField);
  const operatorAccess = useOperatorAccess(session);

  // A seed taken as the text is kept as the draft from now on, so a reload keeps it too.
  useEffect(() => {
    if (typeof session.composerSeed !== "string") return;
    if (text && text === session.composerSeed && !drafts.text(session.id)) drafts.setText(session.id, text);
    currentSessionHost()?.updateSession(session.id, (s) => {
      const next = { ...s };
      delete next.composerSeed;
      return next;
    });
    // Once per session: the seed is read at mount only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session.id]);

  useEffect(() => {
    if (focused) field.current?.focus();
  }, [focused, composerFocusToken]);

  // A composer enabled again takes the stored draft when it changed meanwhile (another view wrote it).
  const countWhileDisabled = useRef<number | null>(null);
  useEffect(() => {
    if (disabled) {
      countWhileDisabled.current = drafts.changeCount(session.id);
      return;
    }
    const before = countWhileDisabled.current;
    countWhileDisabled.current = null;
    if (before === null || drafts.changeCount(session.id) === before) return;
    const stored = drafts.text(session.id);
    if (stored !== (field.current?.value ?? "")) setTextState(stored);
  }, [disabled, drafts, session.id]);

  useEffect(() => {
    const onRestore = (e: Event) => {
      const detail = (e as CustomEvent<{ sessionId?: string; text?: string; attachments?: unknown }>).detail;
      if (detail?.sessionId !== session.id || typeof detail.text !== "string") return;
      const restored = detail.text;
      const current = field.current?.value ?? "";
      setText(!current.trim() || current === restored ? restored : `${restored}\n\n${current}`);
      const files = Array.isArray(detail.attachments) ? (detail.attachments as ComposerAttachment[]).filter((a) => a && typeof a === "object" && typeof a.name === "string") : [];
      if (files.length) void attachmentTrays().addRecords(session.id, files).catch(() => undefined);
    };
    window.addEventListener(RESTORE_INPUT_EVENT, onRestore);
    return () => window.removeEventListener(RESTORE_INPUT_EVENT, onRestore);
  }, [session.id, setText]);

  /** The field takes `next.text` with the caret at `next.caret`. */
  const place = useCallback(
    (next: { text: string; caret: number }) => {
      setText(next.text);
      setPicker(null);
      requestAnimationFrame(() => {
        const el = field.current;
        if (!el) return;
        el.focus();
        el.setSelectionRange(next.caret, next.caret);
      });
    },
    [setText],
  );

  // Pasted "file:" text that named nothing to attach goes in at the caret, as a plain paste would.
  const insertPasted = useCallback(
    (pasted: string) => {
      const el = field.current;
      if (!el) return;
      const start = el.selectionStart ?? el.value.length;
      const end = el.selectionEnd ?? start;
      place({ text: el.value.slice(0, start) + pasted + el.value.slice(end), caret: start + pasted.length });
    },
    [place],
  );
  const drop = useAttachmentDrop(session.id, attachable, insertPasted);

  // A quote from the transcript is applied once per request id.
  const quoted = useRef(new Set<number>());
  useEffect(() => {
    const onQuote = (e: Event) => {
      const d = (e as CustomEvent<{ sessionId?: string; id?: number; text?: string; mode?: "quote" | "plain" }>).detail;
      if (d?.sessionId !== session.id || typeof d.text !== "string" || typeof d.id !== "number" || quoted.current.has(d.id)) return;
      quoted.current.add(d.id);
      const next = appendQuote(field.current?.value ?? "", d.text, d.mode === "plain" ? "plain" : "quote");
      place({ text: next, caret: next.length });
    };
    window.addEventListener(QUOTE_TO_COMPOSER_EVENT, onQuote);
    return () => window.removeEventListener(QUOTE_TO_COMPOSER_EVENT, onQuote);
  }, [session.id, place]);

  // ---- editing the last message --------------------------------------------------

  const resendable = canResendLastTurn(session);
  const endEdit = useCallback(
    (clear: boolean) => {
      setEditing(null);
      if (clear) setText("");
    },
    [setText],
  );
  const toggleEdit = useCallback(() => {
    if (editing) return endEdit(true);
    const host = currentSessionHost();
    const live = host?.session(session.id);
    const last = live && canResendLastTurn(live) ? lastUserTurn(live) : undefined;
    if (!last) return;
    setEditing({ attachments: last.attachments ?? [] });
    place({ text: last.text, caret: last.text.length });
  }, [editing, endEdit, place, session.id]);
  useEffect(() => registerLastTurnEditToggle(session.id, toggleEdit), [session.id, toggleEdit]);
  useEffect(() => {
    setEditingLastTurn(session.id, !!editing);
    return () => setEditingLastTurn(session.id, false);
  }, [session.id, editing]);
  // A command's dialog closes when the session, its folder or its tool changes.
  useEffect(() => () => setDialog(null), [session.id, session.cwd, session.harness]);
  // Another session in this pane, or a session that cannot take the edit any more, ends it.
  useEffect(() => () => setEditing(null), [session.id]);
  useEffect(() => {
    if (editing && !resendable && !session.busy) setEditing(null);
  }, [editing, resendable, session.busy]);

  // ---- pickers ----------------------------------------------------------------

  const commands = useMemo(
    () => commandEntries({ harness: session.harness, skills: skills.entries, nativeCommands: skills.native, canSaveDraft, orchestratorAllowed, remote: onMachine, remotePlan: session.remoteFeatures?.plan }),
    [session.harness, skills, canSaveDraft, orchestratorAllowed, onMachine, session.remoteFeatures?.plan],
  );
  const commandRows = picker?.token.kind === "slash" ? filterCommands(commands, picker.token.query, skills.native) : [];
  // Opening the command picker reloads the file skills (the tool's own commands keep their cache rules).
  const slashOpen = picker?.token.kind === "slash";
  useEffect(() => {
    if (slashOpen) refreshComposerSkills({ id: session.id, harness: session.harness, cwd: session.cwd });
  }, [slashOpen, session.id, session.harness, session.cwd]);
  const files = sources.files(session.cwd);
  const mentionRows: MentionCandidate[] =
    picker?.token.kind === "mention" ? mentionCandidates(files ?? [], picker.token.query, { recent: sources.recent?.(session.cwd), notes: notesOn ? sources.notes?.() : [] }) : [];
  const rowCount = picker?.token.kind === "slash" ? commandRows.length : mentionRows.length;

  // "!" inserts a saved prompt, "#" a Todo task; the prompt picker has the keys first.
  const prompts = useTriggerPicker(promptSource);
  const tasks = useTriggerPicker(useTaskSource(session.cwd));
  const pickPrompt = (p: SavedPrompt, token: TriggerToken | null = prompts.token) => {
    if (!token) return;
    place(replaceTriggerToken(field.current?.value ?? text, token, p.body));
    prompts.close();
    markPromptUsed(p.id);
  };
  const pickTask = (c: TaskCandidate, token: TriggerToken | null = tasks.token) => {
    if (!token) return;
    place(replaceTriggerToken(field.current?.value ?? text, token, taskInsertionText(c.task)));
    tasks.close();
  };

  const readCaret = useCallback(() => {
    const el = field.current;
    prompts.sync(el);
    tasks.sync(el);
    if (!el || el.selectionStart !== el.selectionEnd) return setPicker(null);
    const token = tokenAtCaret(el.value, el.selectionStart, skills.native);
    if (!token || (token.kind === "mention" && !realProject && !notesOn) || token.start === dismissedAt) return setPicker(null);
    setPicker((p) => (p && p.token.kind === token.kind && p.token.start === token.start && p.token.query === token.query ? p : { token, active: 0 }));
  }, [skills.native, realProject, notesOn, dismissedAt, prompts, tasks]);

  const toggleMode = (next: ComposerMode) => {
    const current = field.current?.value ?? text;
    if (mode === next) {
      setMode(null);
      if (leadingMode(current, [next])) setText(withoutLeading(current, next));
      return;
    }
    if (mode && leadingMode(current, [mode])) setText(withoutLeading(current, mode));
    setMode(next);
  };

  const chooseCommand = (entry: CommandEntry) => {
    if (!picker) return;
    if (entry.kind === "builtin" && entry.name === "mcp") {
      const next = removeToken(text, picker.token);
      place(next);
      return setDialog({ kind: "mcp", caret: next.caret });
    }
    const placed = replaceToken(text, picker.token, `/${entry.invocation}`);
    place(placed);
    if (entry.kind === "builtin" && entry.name === "add-to-folder" && !folderChosen) setDialog({ kind: "folder" });
    // "btw" turns the text into a side question at once, unless files or a card go with the message.
    if (entry.kind === "builtin" && entry.name === "btw" && !tray.items.length && !readInboxCard(session.inboxCard) && !readHandoffCard(session.handoffCard) && !readNoteCard(session.noteCard)) {
      if (field.current) field.current.value = placed.text;
      submit(actionFor(false));
      return;
    }
    if (entry.kind === "builtin" && (modes as string[]).includes(entry.name) && picker.token.start === 0) setMode(entry.name as ComposerMode);
  };
  const chooseMention = (c: MentionCandidate) => picker && place(replaceToken(text, picker.token, `@${c.label}`));
  const chooseRow = (index: number) => {
    if (picker?.token.kind === "slash") {
      const row = commandRows[index];
      if (row) chooseCommand(row.entry);
    } else {
      const row = mentionRows[index];
      if (row) chooseMention(row);
    }
  };

  // ---- command dialogs -----------------------------------------------------------

  const closeDialog = useCallback(() => {
    setDialog(null);
    focusField();
  }, [focusField]);
  const chooseFolder = (choice: FolderChoice) => {
    placeSessionInFolder(session.id, session.cwd, choice);
    setFolderChosen(true);
    // A command alone has nothing left to send.
    const current = field.current?.value ?? text;
    if (/^\s*\/add-to-folder\s*$/i.test(current)) setText("");
    closeDialog();
  };
  const pickMcpServer = (server: McpServerRow) => {
    const { tag, isNew } = tagFor(mcpTags, server);
    const current = field.current?.value ?? text;
    if (isNew) setMcpTags((tags) => [...tags, tag]);
    if (isNew || !tagsInText(current, [tag]).length) {
      const caret = dialog?.kind === "mcp" ? dialog.caret : (field.current?.selectionStart ?? current.length);
      place(insertTagToken(current, caret, tag.token));
    }
    closeDialog();
  };
  const createSkill = async (name: string, scope: SkillScope) => {
    const path = await createSkillFile(session.cwd, name, scope);
    if (dialog?.kind === "skill") place(removeToken(field.current?.value ?? text, dialog.token));
    setDialog(null);
    currentRootActions()?.projects.openFile(path);
  };

  const improver = usePromptImprover({
    available: !onMachine,
    scope: session.id,
    text,
    folder: session.worktreeCwd ?? session.cwd,
    harness: session.harness,
    turns: session.blocks.filter((b) => (b.role === "user" || b.role === "assistant") && !b.draft).map((b) => ({ role: b.role as "user" | "assistant", text: b.text ?? "" })),
    setText,
  });

  // ---- sending ----------------------------------------------------------------

  const submit = useCallback(
    (action: KeyAction) => {
      const current = field.current?.value ?? text;
      if (cloud?.active) {
        if (disabled) return;
        const conflicting = !!mode && CLOUD_CONFLICTING_MODES.has(mode);
        void cloud.launch(current, tray.items.length, conflicting).then((started) => {
          // The prompt went to the cloud task; a prompt edited meanwhile stays.
          if (started && (field.current?.value ?? "") === current) setText("");
        });
        return;
      }
      const driver = windowTurnDriver();
      if (!driver || disabled) return;
      const card = readInboxCard(session.inboxCard);
      const handoff = readHandoffCard(session.handoffCard);
      const note = readNoteCard(session.noteCard);
      const tags = tagsInText(current, mcpTags).map((t) => ({ server: t.server.name, provider: t.server.provider, token: t.token }));
      const message = composeMessage({
        text: current,
        attachments: tray.items.length,
        mode,
        mcpTags: tags,
        folderChosen,
        orchestratorAllowed,
        // A draft asked for while the chat cannot keep one is refused below, never sent as a message.
        canSaveDraft: canSaveDraft || mode === "draft" || /^\s*\/draft(\s|$)/i.test(current),
        hasCards: !!card || !!handoff || !!note,
        ...(card?.prompt ? { inboxPrompt: card.prompt } : {}),
      });
      if (message.kind === "side-question") {
        if (!SIDE_QUESTION_HARNESSES.has(session.harness)) return;
        window.dispatchEvent(new CustomEvent(SIDE_QUESTION_EVENT, { detail: { sessionId: session.id, text: message.question } }));
        // Without a finished turn the sheet takes no question: the text stays.
        if (!message.question || sideQuestionTurn(session.blocks, session.harness)) setText("");
        setPicker(null);
        return;
      }
      if (message.kind === "mcp-picker") {
        setText("");
        setDialog({ kind: "mcp", caret: 0 });
        return;
      }
      if (message.kind === "folder-picker") {
        setDialog({ kind: "folder" });
        return;
      }
      if (message.kind === "nothing") return;
      if (message.kind === "draft") {
        // Kept in the transcript as a draft; a refusal leaves the composer as it is.
        if (!saveDraft(session.id, message.text, sentAttachments(tray.items))) return;
        if (tray.items.length) attachmentTrays().take(session.id);
        setText("");
        setMode(null);
        setPicker(null);
        setMcpTags([]);
        return;
      }
      if (message.kind === "compact") {
        if (driver.compactContext(session.id)) setText("");
        return;
      }
      const followUpBehavior: FollowUpBehavior | undefined = action === "queue" ? "queue" : action === "steer" ? "steer" : undefined;
      const before = new Set((session.queuedMessages ?? []).map((m) => m.id));
      const edited = editing;
      const resend = edited
        ? {
            resendEdited: true,
            onResendRejected: () => {
              setText(message.restoreText);
              setEditing(edited);
            },
          }
        : {};
      const waiting = tray.items;
      const outgoing = [...(editing?.attachments ?? []), ...sentAttachments(waiting)];
      const accepted = driver.submitTurn(session.id, waiting.length ? attachmentPromptText(message.text, waiting) : message.text, outgoing, {
        intent: message.intent,
        ...(note ? { noteCard: note } : {}),
        ...(action === "send-now" ? { followUpBehavior: "queue" } : followUpBehavior ? { followUpBehavior } : {}),
        ...resend,
      });
      if (!accepted) {
        setText(message.restoreText);
        return;
      }
      improver.recordSend(current);
      setEditing(null);
      if (waiting.length) attachmentTrays().take(session.id);
      // The card went with the message.
      if (card || note) currentSessionHost()?.updateSession(session.id, (s) => ({ ...s, inboxCard: card ? undefined : s.inboxCard, noteCard: note ? undefined : s.noteCard }));
      if (action === "send-now") {
        const now = (currentSessionHost()?.session(session.id)?.queuedMessages ?? []).find((m) => !before.has(m.id));
        if (now) driver.steerQueuedMessage(session.id, now.id);
      }
      setText("");
      setMode(null);
      setPicker(null);
      setMcpTags([]);
      setFolderChosen(false);
      setRecall({ index: -1, text: "" });
    },
    [cloud, canSaveDraft, disabled, editing, folderChosen, mcpTags, mode, tray.items, session.id, session.harness, session.blocks, session.inboxCard, session.noteCard, session.handoffCard, session.queuedMessages, setText, text, improver],
  );

  const actionFor = (modifier: boolean): KeyAction => sendKeyAction({ busy, canSteer, interactiveClaude, planOn: mode === "plan", preference, modifier });

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (isImeComposing(e)) return;
    if (e.key === "Escape" && improver.cancel()) {
      e.preventDefault();
      return;
    }
    if (commandMatches(IMPROVE_COMMAND, e, (e.ctrlKey || e.metaKey) && e.altKey && !e.shiftKey && (e.key?.toLowerCase() === "i" || e.code === "KeyI"))) {
      e.preventDefault();
      improver.trigger();
      return;
    }
    if (prompts.onKeyDown(e, (p, token) => pickPrompt(p, token)) || tasks.onKeyDown(e, (c, token) => pickTask(c, token))) return;
    const plain = !e.shiftKey && !e.altKey && !e.metaKey && !e.ctrlKey;
    const alone = text.trim();
    if (e.key === "Enter" && !e.shiftKey && /^\/btw(\s|$)/i.test(alone)) {
      e.preventDefault();
      submit(actionFor(false));
      return;
    }
    if (e.key === " " && plain && text === "/add-to-folder" && e.currentTarget.selectionStart === text.length && !folderChosen) {
      setPicker(null);
      setDialog({ kind: "folder" });
    }
    if (picker) {
      const wraps = (d: number) => (rowCount ? (picker.active + d + rowCount) % rowCount : 0);
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        setPicker({ ...picker, active: wraps(e.key === "ArrowDown" ? 1 : -1) });
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        setDismissedAt(picker.token.start);
        setPicker(null);
        return;
      }
      if (e.key === "Tab" && rowCount) {
        e.preventDefault();
        chooseRow(picker.active);
        return;
      }
      const commandAlone = picker.token.kind === "slash" && /^\/(compact|mcp|add-to-folder)$/i.test(alone);
      if (e.key === "Enter" && !e.shiftKey && !(isMac ? e.metaKey : e.ctrlKey) && !commandAlone) {
        if (rowCount) {
          e.preventDefault();
          chooseRow(picker.active);
          return;
        }
        if (picker.token.kind === "slash" && !picker.token.query) {
          e.preventDefault();
          return;
        }
      }
    }
    if ((e.key === "ArrowUp" || e.key === "ArrowDown") && plain) {
      if (text !== "" && !(recall.index >= 0 && text === recall.text)) return;
      const history = recallHistory(session.blocks);
      const index = e.key === "ArrowUp" ? Math.min(recall.index + 1, history.length - 1) : recall.index - 1;
      if (index === recall.index || (e.key === "ArrowUp" && !history.length)) return;
      e.preventDefault();
      const next = index >= 0 ? history[index] : "";
      setRecall(index >= 0 ? { index, text: next } : { index: -1, text: "" });
      setTextState(next);
      return;
    }
    if (e.key !== "Enter" || e.shiftKey) return;
    e.preventDefault();
    submit(actionFor(isMac ? e.metaKey : e.ctrlKey));
  };

  const driver = windowTurnDriver();
  const queue = session.queuedMessages ?? [];
  const hasContent = text.trim() !== "" || tray.items.length > 0;
  const clickAction = actionFor(false);
  const drafting = mode === "draft" && canSaveDraft;
  const question = session.pendingQuestion;
  const mentionText = mentionTexts(notesOn, picker?.token.query ?? "");
  const inboxCard = readInboxCard(session.inboxCard);
  const handoffCard = readHandoffCard(session.handoffCard);
  const noteCard = readNoteCard(session.noteCard);

  // The toolbar's less used controls: in the row while they fit, else behind "More controls".
  const placeControls = (
    <>
      <WorkInPicker started={false} enabled={!cloud?.pending} cloud={cloud ? { on: cloud.active, set: cloud.setActive } : undefined} onDone={focusField} />
      {!session.cwd.startsWith("remote://") && <ComposerProjectPicker sessionId={session.id} cwd={session.cwd} onDone={focusField} />}
      <WorkspaceControls session={session} focused={focused} onDone={focusField} />
      <BrowserPanelToggle onDone={focusField} />
    </>
  );
  const modelControls = (
    <>
      <SettingPills
        model={chosenModel}
        values={session.modelSettings ?? {}}
        onSettingsChange={(values) => (modelSource ? modelSource.setSettings(values) : setSessionModel(session.id, session.model ?? "", values))}
        onClose={focusField}
      />
      {session.harness === "antigravity-cli" && (
        <AntigravityAgentPicker
          cwd={session.worktreeCwd || session.cwd}
          value={session.modelSettings?.antigravityAgent}
          started={!!session.providerSessionId || session.blocks.some((b) => b.role === "user" && !b.internal && !b.draft)}
          onChange={(agent) => setSessionModel(session.id, session.model ?? "", { antigravityAgent: agent })}
          onDone={focusField}
        />
      )}
    </>
  );
  return (
    <div className="composer" data-composer={session.id}>
      <ComposerRunner busy={!!session.busy} cwd={session.cwd} />
      {nativeTerminal.panel}
      {!question && session.pendingForm && driver && (
        <McpForm form={session.pendingForm} onReply={(requestId, reply) => driver.respondForm(session.id, requestId, reply)} />
      )}
      {question && driver && (
        <QuestionForm
          prompt={question}
          onReply={(requestId, reply) => driver.answerQuestion(session.id, requestId, reply)}
          onInteraction={(requestId) => driver.keepQuestionOpen(session.id, requestId)}
        />
      )}
      {session.usageLimit && driver && (
        <UsageLimitNotice
          limit={session.usageLimit}
          providerName={harnessLabel(session.harness)}
          onResume={session.busy ? undefined : () => withHost((host) => resumeNow(host, driver, session.id))}
          onResumeAtReset={(on) => withHost((host) => setResumeAtReset(host, session.id, on))}
          onDismiss={() => withHost((host) => dismissUsageLimit(host, session.id))}
          accounts={otherAccounts(session)}
          onContinueOnAccount={(id) => void accountMoves()?.continueOnAnotherAccount(session.id, id)}
        />
      )}
      <QueuePanel
        messages={queue}
        status={session.queueStatus}
        holdReason={session.queueHoldReason}
        editingId={session.editingQueuedMessageId}
        sendingId={session.sendingQueuedMessageId}
        steerLabel={interactiveClaude ? "send-now" : "steer"}
        onSteer={(id) => driver?.steerQueuedMessage(session.id, id)}
        onResume={() => driver?.resumeQueue(session.id)}
        onRemove={(id) => driver?.removeQueuedMessage(session.id, id)}
        onEdit={(id, next) => driver?.editQueuedMessage(session.id, id, next)}
        onEditingChange={(id) => driver?.setEditingQueuedMessage(session.id, id)}
      />
      {picker?.token.kind === "slash" && !dialog && (
        <CommandPicker
          rows={commandRows}
          query={picker.token.query}
          active={picker.active}
          onHover={(i) => setPicker({ ...picker, active: i })}
          onChoose={chooseRow}
          onNewSkill={skills.native ? undefined : () => setDialog({ kind: "skill", query: picker.token.query, token: picker.token })}
        />
      )}
      {prompts.open && !dialog && <PromptMenu picker={prompts} onPick={(p) => pickPrompt(p)} />}
      {tasks.open && !prompts.open && !dialog && <TaskMenu picker={tasks} onPick={(c) => pickTask(c)} />}
      {dialog?.kind === "folder" && <FolderPicker folders={sessionFolders(session.cwd)} onChoose={chooseFolder} onDismiss={closeDialog} />}
      {dialog?.kind === "mcp" && (
        <McpPicker
          folder={session.cwd}
          harness={session.harness}
          onPick={pickMcpServer}
          onManage={() => {
            closeDialog();
            window.dispatchEvent(new CustomEvent(OPEN_MCP_SETTINGS_EVENT));
          }}
          onDismiss={closeDialog}
        />
      )}
      {dialog?.kind === "skill" && <NewSkillForm query={dialog.query} cwd={session.cwd} onCreate={createSkill} onDismiss={closeDialog} />}
      {picker?.token.kind === "mention" && (
        <MentionPicker
          rows={mentionRows}
          query={picker.token.query}
          active={picker.active}
          loading={files === null}
          notes={notesOn}
          empty={mentionText.empty}
          label={mentionText.label}
          onHover={(i) => setPicker({ ...picker, active: i })}
          onChoose={chooseRow}
        />
      )}
      {cloud?.panel}
      <div
        className="composer-box"
        data-composer-box
        data-disabled={disabled || undefined}
        data-editing={editing ? "" : undefined}
        data-dropping={drop.dragging || undefined}
        ref={drop.boxRef}
        {...drop.handlers}
      >
        <AttachmentTray sessionId={session.id} />
        {inboxCard && (
          <InboxCard
            card={inboxCard}
            onOpen={(url) => void openUrl(url).catch(() => undefined)}
            onRemove={() => currentSessionHost()?.updateSession(session.id, (s) => ({ ...s, inboxCard: undefined }))}
          />
        )}
        {handoffCard && (
          <HandoffCard
            card={handoffCard}
            agentName={harnessLabel}
            onUseQuickCard={() => takeQuickCard(session.id, handoffCard.jobId)}
            onRemove={() => {
              currentSessionHost()?.updateSession(session.id, (s) => {
                const next = { ...s };
                delete next.handoffCard;
                return next;
              });
              // Sends that waited for the card go out without it.
              windowTurnDriver()?.drainQueue(session.id);
            }}
          />
        )}
        {noteCard && (
          <NoteCard
            note={{ slug: noteCard.slug, title: noteCard.title, project: noteCard.sourceCwd }}
            onRemove={() => currentSessionHost()?.updateSession(session.id, (s) => ({ ...s, noteCard: undefined }))}
          />
        )}
        <ImproverStatus improver={improver} />
        <textarea
          ref={field}
          className="composer-input"
          data-composer-input
          aria-label={`Message ${harnessLabel(session.harness)}`}
          placeholder={disabled ? "Select a branch or worktree to continue…" : inboxCard ? "Add a note, or send to start…" : noteCard ? "Add a message, or send…" : handoffCard ? "Add context, or send to continue…" : COMPOSER_PLACEHOLDER}
          rows={1}
          {...peekField(improver, text)}
          disabled={disabled}
          spellCheck={prefs.composerAutocorrect.load()}
          onChange={(e) => {
            const next = e.target.value;
            setText(next);
            setDismissedAt(null);
            if (mcpTags.length) {
              const kept = tagsInText(next, mcpTags);
              if (kept.length !== mcpTags.length) setMcpTags(kept);
            }
            const typed = leadingMode(next, modes);
            if (typed && typed !== mode) setMode(typed);
          }}
          onKeyDown={onKeyDown}
          onPaste={drop.onPaste}
          onKeyUp={readCaret}
          onClick={readCaret}
          onSelect={readCaret}
          onBlur={() => {
            setPicker(null);
            prompts.close();
            tasks.close();
          }}
        />
        <PromptReveal marker={improver.reveal} field={field} />
        {fit >= 2 && moreOpen && (
          <div className="composer-toolbar composer-toolbar-more" data-composer-more-row>
            {placeControls}
            {modelControls}
          </div>
        )}
        <div className="composer-toolbar" ref={toolbar} data-fit={fit}>
          <PlusMenu
            harness={session.harness}
            mode={mode}
            canSaveDraft={canSaveDraft}
            orchestratorAllowed={orchestratorAllowed}
            operatorOn={operatorAccess.on}
            busy={busy}
            onOperatorDisable={operatorAccess.disable}
            onToggle={toggleMode}
            onDone={focusField}
            onUpload={attachable ? () => void attachmentTrays().pick(session.id) : undefined}
            remote={onMachine}
            remotePlan={session.remoteFeatures?.plan}
            remoteAttachments={session.remoteFeatures?.attachments}
          />
          {operatorAccess.on && mode !== "operator" && (
            <span className="composer-chip" data-mode-chip="operator" data-operator-access>
              {MODE_LABELS.operator}
              <button type="button" aria-label={operatorAccess.offLabel} title={operatorAccess.offLabel} onClick={operatorAccess.disable}>
                <X size={10} />
              </button>
            </span>
          )}
          {mode && (
            <span className="composer-chip" data-mode-chip={mode}>
              {MODE_LABELS[mode]}
              <button type="button" aria-label={`Turn off ${MODE_LABELS[mode]}`} onClick={() => toggleMode(mode)}>
                <X size={10} />
              </button>
            </span>
          )}
          {fit >= 2 ? (
            <button
              type="button"
              className="composer-pill composer-more"
              aria-label="More controls"
              title="More controls"
              aria-expanded={moreOpen}
              data-composer-more
              onClick={() => setMoreOpen(!moreOpen)}
            >
              <MoreHorizontal size={13} />
            </button>
          ) : (
            placeControls
          )}
          <span className="composer-spacer" />
          <SessionModelPicker
            session={session}
            allowedHarnesses={isBlankSession(session) || !session.busy ? undefined : [session.harness]}
            hotkeys
            account={pickerAccount(session.harness, session.providerAccountId, (id) => void accountMoves()?.switchAccount(session.id, id))}
            execution={{ disabled: busy, ...nativeTerminal.controls }}
            onClose={focusField}
          />
          {fit < 2 && modelControls}
          {editing && (
            <button type="button" className="composer-cancel-edit" data-composer-cancel-edit onClick={() => endEdit(true)}>
              Cancel edit
            </button>
          )}
          <AccessPicker value={session.runtimeMode} harness={session.harness} busy={busy} onChange={(m) => setSessionAccess(session.id, m)} onDone={focusField} />
          {busy && (
            <button type="button" className="composer-stop" aria-label="Stop" title="Stop" data-composer-stop onClick={() => void stopOrchestrationFor(session.id).then((taken) => void (taken || driver?.stopTurn(session.id)))}>
              <Stop size={13} />
            </button>
          )}
          <ImproveButton improver={improver} />
          {(!busy || hasContent) && (
            <button
              type="button"
              className="composer-send"
              data-composer-send
              aria-label={drafting ? "Save draft" : buttonLabel(clickAction)}
              title={drafting ? "Save draft" : buttonTitle(busy, canSteer, interactiveClaude, preference)}
              disabled={disabled || !!cloud?.pending || (!hasContent && !handoffCard && !noteCard)}
              onClick={() => submit(clickAction)}
            >
              <Send size={13} />
            </button>
          )}
        </div>
      </div>
      <ChatFooter session={session} />
    </div>
  );
});
