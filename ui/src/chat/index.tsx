// The chat of a session: the transcript with its block renderers, agent
// markdown with code highlighted in a worker, and the session pane's chat view.

import { registerChatPaneView, registerEntryBody } from "../workspace";
import { ChatPane } from "./ChatPane";
import { PlanView } from "./PlanView";
import { MarkdownView } from "./markdown/MarkdownView";
import { setReleaseNotesRenderer } from "../updates";

export { TranscriptView, type TranscriptViewProps } from "./TranscriptView";
export { BlockView, PhaseList, ToolCallView, type BlockViewProps, type OnApproval } from "./BlockView";
export { NoteCard } from "./UserMessage";
export { MarkdownView, registerInboxMediaView, registerLocalMediaView, registerWorkItemChipView, type LocalMediaView, type MarkdownViewProps, type WorkItemChipView } from "./markdown/MarkdownView";
export { MarkdownPreview, MarkdownSource, type MarkdownPreviewProps } from "./markdown/MarkdownPreview";
export { LinkCard } from "./markdown/LinkCard";
export { MermaidDiagram } from "./markdown/MermaidDiagram";
export { findTextRanges, setHighlightRanges, PANEL_SEARCH_MATCH, SEARCH_CURRENT, SEARCH_MATCH } from "./searchHighlight";
export { activeTurnIndex, blockSearchText, dropSignInNotices, isReactionOnly, orvoReactions, signInNeeded, SIGN_IN_COMMANDS, TurnGrouper, turnCopyText, turnStartTime } from "./turns";
export { approvalChoices, emojiOnly, toolLabel, userShownText, type ApprovalChoice } from "./blockText";
export { QuestionForm, type QuestionFormProps, type QuestionPrompt } from "./QuestionForm";
export { buildReply, questionOptions, type QuestionAnswer } from "./questionForm";
export { ActivityList, type ActivityListProps } from "./ActivityList";
export { workRange } from "./TurnRow";
export { ArtifactCard, HarnessMark, LaunchedSessionCard, artifactKindName, collectArtifactCards, type ArtifactCardData } from "./TurnCards";
export { SearchableSelect, type SearchableSelectProps, type SelectOption } from "./pickers/SearchableSelect";
export { WorkTicker, type AgentMascot } from "./OrvoWorkLine";
export { orvoTurnDuration, orvoWorkStatus } from "./orvoWork";
export { FindBar, type FindBarProps } from "./FindBar";
export { localMatches, mergeMatches, requestReveal, pendingReveal, clearReveal, subscribeReveals, type RevealRequest } from "./find";
export { useTextSelection, readSelection, type TextSelection } from "./selection";
export { SelectionToolbar } from "./SelectionToolbar";
export { sendTextToPhone, sendFilesToPhone, showToast, dismissToast, setToastHovered, subscribeToast, currentToast } from "./phoneShare";
export { QUOTE_TO_COMPOSER_EVENT } from "./ChatPane";
export { registerSessionManagerComposer, type SessionManagerDraft } from "./chatActions";
export { useChatNoteSaving, type ChatNoteSaving } from "./noteSaving";
export { SideQuestionSheet, SIDE_QUESTION_EVENT, type SideQuestionRequest } from "./SideQuestionSheet";
export { setBookmarkSource, setChatBookmarks, type BookmarkSource, type BookmarkQuote, type ChatBookmarks } from "./bookmarkQuotes";
export { ChatPane };
export { registerOrchestrationCard, type OrchestrationCardProps } from "./orchestrationCard";
export { registerChatPersona, type ChatPersona, type ChatPersonaContribution, type PagingSession, type PlacementItem, type StartedSessionPlacement, type TranscriptPaging } from "./persona";

/** Makes session panes show their chat. */
export function installChatPane(): void {
  registerChatPaneView(ChatPane);
  registerEntryBody((entry) => !!entry.plan, PlanView);
  setReleaseNotesRenderer((text) => <MarkdownView text={text} className="release-notes-markdown" />);
}
