// The chat of a session pane: its transcript with the find bar and the
// selected-text toolbar, approvals answered through the turn driver, and the
// reveal requests other views make for this session.

import { ErrorBoundary } from "../lib/ErrorBoundary";
import { GradientBlurBackground, useChatPaneBackground, usePaneShowsPicture } from "../backgrounds";
import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { SessionPaneViewProps } from "../workspace";
import {
  askSecondOpinion,
  buildPlan,
  canResendLastTurn,
  continueEstimate,
  continueFromTurn,
  fixCodeRabbitIssue,
  openPlan,
  openSideChat,
  forkFromTurn,
  blocksWithQueued,
  messageDeliveries,
  retryQueued,
  sendQueuedNow,
  editDraft,
  removeDraft,
  sendDraft,
  handOffTurn,
  isEditingLastTurn,
  operatorAccessOn,
  subscribeLastTurnEdits,
  toggleLastTurnEdit,
  sessionProjectCwd,
  windowTurnDriver,
} from "../turns";
import type { AgentPick } from "./pickers/agentPicker";
import type { ContinueChoice } from "../turns";
import { planTitle } from "../transcript/planText";
import type { ContinueAccounts } from "./pickers/ContinuePanel";
import { providerAccounts, selectedProviderAccount, useProviderAccountsVersion } from "../usage";
import { SessionReviewAccessory } from "../checkpoints";
import { useNativeHistory } from "../providerSessions";
import { ProviderHistoryStrip } from "./ProviderHistoryStrip";
import { ModelWelcome } from "./ModelWelcome";
import { ArrowDownCircle } from "../lib/icons";
import { TranscriptView } from "./TranscriptView";
import { FindBar } from "./FindBar";
import { EmptyChat, useComposerLaunch } from "./EmptyChat";
import { PromptNavigator } from "./PromptNavigator";
import { clearReveal, pendingReveal, storedSessionSearch, subscribeReveals } from "./find";
import { addChatTask, openChatFile, sessionManagerComposer, sessionManagerDraft, stopBackgroundTaskText } from "./chatActions";
import type { OnApproval } from "./BlockView";
import { prefs } from "../lib/preferences";
import { usePreference } from "./markdown/flags";
import { useChatNoteSaving } from "./noteSaving";
import { SIDE_QUESTION_EVENT, SideQuestionSheet, type SideQuestionRequest } from "./SideQuestionSheet";
import { currentChatBookmarks } from "./bookmarkQuotes";
import { groupTranscriptTurns } from "../transcript/grouping";
import { chatPersona } from "./persona";
import type { ArtifactCardData } from "./TurnCards";

/** Asks the session's composer to take `text` as a quote. */
export const QUOTE_TO_COMPOSER_EVENT = "orvex:quote-to-composer";
let quoteId = 0;

/** What the live header names the agent's background tasks by: their descriptions, else their ids. */
function backgroundTaskNames(tasks: unknown): string[] | undefined {
  if (!Array.isArray(tasks) || !tasks.length) return undefined;
  const names = tasks.flatMap((t) => {
    const { description, taskId } = (t ?? {}) as { description?: unknown; taskId?: unknown };
    const name = typeof description === "string" && description.trim() ? description.trim() : typeof taskId === "string" ? taskId : "";
    return name ? [name] : [];
  });
  return names.length ? names : undefined;
}

export const ChatPane = memo(function ChatPane({ session, focused, onOpenDiff, emptyNotice, orvoChat }: SessionPaneViewProps) {
  // An orvo's conversation is longer than the window holds: it pages through the stored transcript.
  const persona = chatPersona();
  const orvo = persona.usePersona(session.id);
  const mascot = useMemo(() => (orvo ? { name: orvo.mascot.name, color: orvo.mascot.color } : undefined), [orvo?.mascot.name, orvo?.mascot.color]); // eslint-disable-line react-hooks/exhaustive-deps
  // Artifact cards open in the artifact viewer once one has registered; until then they show disabled.
  const openArtifactById = useSyncExternalStore(persona.subscribeArtifactOpener, persona.artifactOpener);
  const onOpenArtifact = useMemo(() => (openArtifactById ? (card: ArtifactCardData) => openArtifactById(card.id) : undefined), [openArtifactById]);
  const paging = persona.useTranscriptPaging(session, !!orvo);
  const [showJump, setShowJump] = useState(false);
  const layout = usePreference(prefs.transcriptLayout);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const jump = useRef<(() => void) | null>(null);
  const navigate = useRef<((blockId?: string, query?: string) => boolean) | null>(null);
  const onJumpReady = useCallback((fn: () => void) => (jump.current = fn), []);
  const onNavigateReady = useCallback((fn: (blockId?: string, query?: string) => boolean) => (navigate.current = fn), []);
  const onNavigate = useCallback((blockId: string | undefined, query: string) => void navigate.current?.(blockId, query), []);
  const onApproval = useCallback<OnApproval>(
    (requestId, decision, scope) => windowTurnDriver()?.respondApproval(session.id, requestId, decision, scope),
    [session.id],
  );
  // The turn actions under answers and the last message: chats made from a turn, and editing the last message.
  const onBranch = useCallback((turnId: string) => void forkFromTurn(session.id, turnId), [session.id]);
  const onHandoff = useCallback((pick: AgentPick, turnId: string) => void handOffTurn(session.id, turnId, pick), [session.id]);
  const onSecondOpinion = useCallback((turnId: string, pick: AgentPick) => void askSecondOpinion(session.id, turnId, pick), [session.id]);
  const onContinue = useCallback((turnId: string, choice: ContinueChoice) => void continueFromTurn(session.id, turnId, choice), [session.id]);
  const onSidechat = useCallback((turnId: string) => void openSideChat(session.id, turnId), [session.id]);
  // The callbacks read the blocks when they are called, so the rows keep them while the agent streams.
  const blocksNow = useRef(session.blocks);
  blocksNow.current = session.blocks;
  const onOpenPlan = useCallback(
    (blockId: string) => {
      const block = blocksNow.current.find((b) => b.id === blockId);
      openPlan(session.id, blockId, planTitle(typeof block?.text === "string" ? block.text : ""));
    },
    [session.id],
  );
  const onReviewFix = useCallback((issueId: string) => void fixCodeRabbitIssue(session.id, issueId), [session.id]);
  const onBuildPlan = useCallback((blockId: string, pick?: AgentPick) => void buildPlan(session.id, blockId, pick), [session.id]);
  const estimate = useCallback((choice: ContinueChoice) => continueEstimate(blocksNow.current, session.cwd, choice.preset, choice), [session.cwd]);
  // The accounts a continuation may move to: the row shows for tools with more than one.
  const accountsVersion = useProviderAccountsVersion();
  const continueAccounts = useCallback(
    (harness: string): ContinueAccounts => {
      const list = providerAccounts(harness);
      return { hasAccounts: list.length > 1, accounts: list.map((a) => ({ id: a.id, label: a.label })), defaultAccountId: selectedProviderAccount(harness, session.cwd) };
    },
    [session.cwd, accountsVersion],
  );
  const onEditLastTurn = useCallback(() => void toggleLastTurnEdit(session.id), [session.id]);
  const editingLastTurn = useSyncExternalStore(subscribeLastTurnEdits, () => isEditingLastTurn(session.id));
  const canEditLast = editingLastTurn || canResendLastTurn(session);
  const pagedSearch = paging.search;
  const pagedSearchRef = useRef(pagedSearch);
  pagedSearchRef.current = pagedSearch;
  const onSearch = useMemo(
    () => (orvo ? (query: string) => pagedSearchRef.current!(query) : storedSessionSearch(session.id, session.cwd)),
    [session.id, session.cwd, !!orvo], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const reviewCard = useMemo(() => <SessionReviewAccessory session={session} />, [session]);
  const backgroundTasks = useMemo(() => backgroundTaskNames(session.backgroundTasks), [session.backgroundTasks]);
  // A prompt's turn scrolls to the top; the transcript shows it first when it is not drawn yet.
  const goToPrompt = useCallback(
    (blockId: string) => {
      const el = scroller?.querySelector<HTMLElement>(`[data-transcript-turn="${CSS.escape(blockId)}"]`);
      if (!el || !scroller) return void navigate.current?.(blockId, "");
      const pad = Math.max(8, parseFloat(getComputedStyle(scroller).scrollPaddingTop) || 0);
      scroller.scrollTo({ top: scroller.scrollTop + el.getBoundingClientRect().top - scroller.getBoundingClientRect().top - pad });
    },
    [scroller],
  );
  const addToChat = useCallback(
    (text: string) => void window.dispatchEvent(new CustomEvent(QUOTE_TO_COMPOSER_EVENT, { detail: { sessionId: session.id, id: ++quoteId, text, mode: "quote" } })),
    [session.id],
  );

  // Bookmarks of turns and of selected text, kept by the session overview.
  const bookmarks = currentChatBookmarks();
  const bookmarksOffered = !!bookmarks && bookmarks.offered(session);
  const [bookmarked, setBookmarked] = useState<ReadonlySet<string>>(() => new Set());
  useEffect(() => (bookmarksOffered ? bookmarks!.subscribeBookmarked(session.id, setBookmarked) : undefined), [bookmarksOffered, session.id]);
  const onBookmarkTurn = useCallback(
    (turnId: string) => {
      const turn = groupTranscriptTurns(blocksNow.current).find((g) => g[0]?.id === turnId);
      if (turn) currentChatBookmarks()?.bookmarkTurn(session.id, turn);
    },
    [session.id],
  );
  const onBookmarkSelection = useCallback((text: string, blockId: string) => currentChatBookmarks()?.bookmarkSelection(session.id, blockId, text), [session.id]);

  // Notes, tasks and drafts made from answers and selected text; files the transcript names.
  const sessionNow = useRef(session);
  sessionNow.current = session;
  const notes = useChatNoteSaving(session);
  const onSaveSelectionTask = useCallback((text: string, blockId: string) => addChatTask(sessionNow.current, text, blockId), []);
  const onOpenFile = useCallback((path: string, line?: number, column?: number) => openChatFile(sessionNow.current, path, line, column), []);
  const draftComposer = sessionManagerComposer();
  const onAddToSessionManager = useCallback((text: string) => sessionManagerComposer()?.(sessionManagerDraft(sessionNow.current, text)), []);
  const onStopBackgroundTask = useCallback((name: string) => void windowTurnDriver()?.submitTurn(session.id, stopBackgroundTaskText(name)), [session.id]);

  // The composer's "/btw" opens the side questions over this chat.
  const [sideQuestion, setSideQuestion] = useState<SideQuestionRequest | null>(null);
  useEffect(() => {
    const onOpen = (e: Event) => {
      const d = (e as CustomEvent<SideQuestionRequest>).detail;
      if (d?.sessionId === session.id) setSideQuestion({ ...d });
    };
    window.addEventListener(SIDE_QUESTION_EVENT, onOpen);
    return () => window.removeEventListener(SIDE_QUESTION_EVENT, onOpen);
  }, [session.id]);
  const closeSideQuestion = useCallback(() => setSideQuestion(null), []);

  // Another view asked this tab to show a block; an orvo's older block is paged in first.
  const revealRef = useRef(paging.reveal);
  revealRef.current = paging.reveal;
  useEffect(() => {
    const take = () => {
      const request = pendingReveal(session.id);
      if (!request || !navigate.current) return;
      if (navigate.current(request.blockId, request.query)) return clearReveal(session.id, request.token);
      if (!request.blockId) return;
      void revealRef.current(request.blockId).then((shown) => {
        if (!shown) return;
        requestAnimationFrame(() => {
          if (navigate.current?.(request.blockId, request.query)) clearReveal(session.id, request.token);
        });
      });
    };
    take();
    return subscribeReveals(take);
  }, [session.id]);

  // An orvo's earlier turns come from its own stored transcript, not from the tool's conversation.
  const history = useNativeHistory(orvo ? { ...session, providerSessionId: undefined } : session);
  // An orvo's chat has no queue panel: its waiting messages show in the transcript, each with its delivery state.
  const shownBlocks = useMemo(
    () => (orvo ? blocksWithQueued(session, paging.blocks) : history.blocks),
    [!!orvo, paging.blocks, history.blocks, session.queuedMessages], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const deliveries = useMemo(() => messageDeliveries(session), [session.queuedMessages, session.queueStatus, session.sendingQueuedMessageId]); // eslint-disable-line react-hooks/exhaustive-deps
  const onSendMessageNow = useCallback((blockId: string) => sendQueuedNow(session.id, blockId), [session.id]);
  const onRetryMessage = useCallback((blockId: string) => retryQueued(session.id, blockId), [session.id]);
  const onSendDraft = useCallback((blockId: string) => void sendDraft(session.id, blockId), [session.id]);
  const onRemoveDraft = useCallback((blockId: string) => void removeDraft(session.id, blockId), [session.id]);
  const onEditDraft = useCallback((blockId: string) => void editDraft(session.id, blockId), [session.id]);
  const empty = !shownBlocks.length && !session.blocks.length && !(orvo ? paging.hasEarlier : history.hasEarlier || session.providerSessionId);
  const firstSent = session.blocks[0]?.sentAt ?? session.blocks[0]?.startedAt;
  const root = useRef<HTMLDivElement>(null);
  useComposerLaunch(root, empty, typeof firstSent === "number" ? firstSent : undefined);
  const background = useChatPaneBackground(session.cwd, orvo?.id ?? null, prefs.newThreadBackgroundEffect.load() === "gradient-blur");
  const picture = usePaneShowsPicture(background);

  return (
    <div
      ref={root}
      className="chat-pane chat-pane-background relative flex h-full min-h-0 w-full flex-col"
      data-chat-pane={session.id}
      {...background.attributes}
      style={background.style}
      data-session-empty={session.blocks.length ? "false" : "true"}
    >
      {background.haze && <GradientBlurBackground />}
      <ModelWelcome pane={root} harness={session.harness} model={session.model} />
      {!orvo && <ProviderHistoryStrip state={history.state} onRetry={history.retry} onShowEarlier={() => void history.loadEarlier(() => undefined)} />}
      {empty ? (
        <EmptyChat cwd={session.cwd} notice={emptyNotice} picture={picture} />
      ) : (
      <ErrorBoundary name="The transcript">
      <TranscriptView
        blocks={shownBlocks}
        historicalBlockIds={paging.historicalBlockIds}
        hasEarlier={orvo ? paging.hasEarlier : history.hasEarlier}
        onLoadEarlier={orvo ? paging.loadEarlier : history.loadEarlier}
        onReturnToLatest={orvo && paging.browsingHistory ? paging.latest : undefined}
        bottomAligned={!!orvo}
        daySeparators={!!orvo}
        inlineWork={!!orvo}
        hideTurnMetrics={!!orvo}
        agentName={orvo ? orvo.name : undefined}
        agentMascot={mascot}
        onShowWork={orvo ? orvoChat?.onShowWork : undefined}
        activeWorkTurnId={orvoChat?.activeWorkTurnId}
        onShowSessions={orvo ? orvoChat?.onShowSessions : undefined}
        activeSessionsTurnId={orvoChat?.activeSessionsTurnId}
        launchedSessions={orvoChat?.launchedSessions}
        onOpenSession={orvoChat?.onOpenSession}
        openSessionId={orvoChat?.openSessionId}
        onOpenArtifact={onOpenArtifact}
        busy={!!session.busy}
        externalTurnId={typeof session.externalTurnId === "string" ? session.externalTurnId : undefined}
        cwd={session.cwd}
        harness={session.harness}
        model={session.model}
        modelSettings={session.modelSettings}
        sessionId={session.id}
        layout={layout}
        onApproval={session.worktreeRemoved ? undefined : onApproval}
        onOpenDiff={onOpenDiff}
        onJumpToBottomChange={setShowJump}
        onJumpToBottomReady={onJumpReady}
        onNavigateReady={onNavigateReady}
        onScrollerChange={setScroller}
        latestTurnAccessory={reviewCard}
        onBranch={session.worktreeRemoved ? undefined : onBranch}
        onHandoff={session.worktreeRemoved ? undefined : onHandoff}
        onSecondOpinion={session.worktreeRemoved ? undefined : onSecondOpinion}
        onContinue={session.worktreeRemoved ? undefined : onContinue}
        continueEstimate={estimate}
        continueAccounts={continueAccounts}
        operatorOn={operatorAccessOn(session.blocks)}
        onSidechat={session.worktreeRemoved ? undefined : onSidechat}
        onBuildPlan={session.worktreeRemoved ? undefined : onBuildPlan}
        onOpenPlan={onOpenPlan}
        onReviewFix={session.worktreeRemoved ? undefined : onReviewFix}
        onEditLastTurn={canEditLast ? onEditLastTurn : undefined}
        editingLastTurn={editingLastTurn}
        pendingQuestion={!!session.pendingQuestion}
        backgroundTasks={backgroundTasks}
        onBookmarkTurn={bookmarksOffered ? onBookmarkTurn : undefined}
        bookmarkedBlockIds={bookmarksOffered ? bookmarked : undefined}
        messageDeliveries={deliveries.size ? deliveries : undefined}
        onSendMessageNow={session.worktreeRemoved ? undefined : onSendMessageNow}
        onRetryMessage={session.worktreeRemoved ? undefined : onRetryMessage}
        onStopBackgroundTask={session.worktreeRemoved ? undefined : onStopBackgroundTask}
        onOpenFile={onOpenFile}
        onSaveNote={notes.onSaveNote}
        onAddToSessionManager={draftComposer ? onAddToSessionManager : undefined}
        planBuildTargets={!orvo}
        continueProjectCwd={sessionProjectCwd(session)}
        onAddToChat={addToChat}
        onSaveSelectionNote={notes.onSaveSelectionNote}
        onSaveSelectionTask={onSaveSelectionTask}
        onBookmarkQuote={bookmarksOffered ? onBookmarkSelection : undefined}
        onSendDraft={session.worktreeRemoved || session.busy ? undefined : onSendDraft}
        onRemoveDraft={onRemoveDraft}
        onEditDraft={session.worktreeRemoved ? undefined : onEditDraft}
      />
      </ErrorBoundary>
      )}
      <FindBar blocks={session.blocks} visible focused={focused} onNavigate={onNavigate} onSearch={onSearch} />
      <PromptNavigator blocks={session.blocks} scroller={scroller} onGo={goToPrompt} />
      {sideQuestion && (
        <SideQuestionSheet sessionId={session.id} harness={session.harness} cwd={session.cwd} blocks={session.blocks} initial={sideQuestion} onClose={closeSideQuestion} />
      )}
      {showJump && (
        <button
          type="button"
          aria-label="Jump to latest"
          title="Jump to latest"
          className="absolute bottom-4 left-1/2 -translate-x-1/2 rounded-full bg-black/40 p-1.5 opacity-80 hover:opacity-100"
          onClick={() => jump.current?.()}
          data-jump-to-bottom
        >
          <ArrowDownCircle size={16} />
        </button>
      )}
    </div>
  );
});
