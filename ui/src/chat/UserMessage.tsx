// A user's message: the bubble with its attachments, cards, text (its first
// web link as a chip, long text clamped), CI context, draft and delivery
// controls, and the actions under it.

import { useRef, useState, type ReactNode } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import { harnessLabel } from "../harness/types";
import { openWebLink } from "../terminal";
import { findFirstWebLink } from "../browser";
import { ChevronDown, ChevronRight, Copy, GitPullRequest, Globe, CircleDot, Pencil, StickyNote } from "../lib/icons";
import { AttachmentChip } from "../files";
import { copyWithAttachments } from "../attachments";
import { emojiOnly, isOrvexMessage, userShownText } from "./blockText";
import { MessageEffect } from "./MessageEffect";
import { workItemChipFor } from "./markdown/MarkdownView";
import { Clamped } from "./Clamped";
import { ProjectIcon, projectDecor } from "../projects";

type Block = TranscriptBlock;

export type DeliveryState = "pending" | "sending" | "failed" | "paused" | string;
export interface MessageDelivery {
  state: DeliveryState;
  error?: string;
}

/** The host's callbacks for queued messages, drafts and notes. */
export interface MessageCallbacks {
  onRetryMessage?: (blockId: string) => void;
  onSendMessageNow?: (blockId: string) => void;
  onSendDraft?: (blockId: string) => void;
  onRemoveDraft?: (blockId: string) => void;
  onEditDraft?: (blockId: string) => void;
  onSaveNote?: (text: string, blockId: string) => Promise<void> | void;
}

export interface UserMessageActions extends MessageCallbacks {
  delivery?: MessageDelivery;
  /** "Edit and resend" of the last prompt. */
  onEdit?: () => void;
  editing?: boolean;
  compactFollowUp?: boolean;
  stickyIndex?: number;
  /** Orvo chat mode with a mascot: the bubble has a tail, emoji-only messages and photos stand free. */
  bubbleTail?: boolean;
  /** The message follows a reaction-only turn and sits close under it. */
  stackedOnPrevious?: boolean;
}

interface Attachment {
  id?: string;
  kind?: string;
  previewUrl?: string;
  data?: string;
  mimeType?: string;
}

/** An image attachment that carries its own preview, shown as a photo above the bubble. */
const isPhoto = (a: Attachment) => a.kind === "image" && (!!a.previewUrl || !!a.data);

function LinkChip({ url }: { url: string }) {
  const parsed = new URL(url);
  const rest = `${parsed.pathname === "/" ? "" : parsed.pathname}${parsed.search}`;
  return (
    <a
      href={url}
      className="chat-link mx-0.5 inline-flex max-w-full items-center gap-1 rounded-md bg-black/20 px-1.5 align-baseline text-[12px]"
      title={url}
      onClick={(e) => {
        e.preventDefault();
        openWebLink(url);
      }}
      data-link-chip
    >
      <Globe size={11} aria-hidden className="shrink-0 opacity-70" />
      <span className="shrink-0">{parsed.host}</span>
      {rest && <span className="truncate opacity-60">{rest}</span>}
    </a>
  );
}

function MessageText({ text }: { text: string }) {
  const found = findFirstWebLink(text);
  if (!found) return <>{text}</>;
  const Chip = workItemChipFor(found.link.url);
  return (
    <>
      {found.before}
      {Chip ? <Chip href={found.link.url} cwd="." compact fallback={<LinkChip url={found.link.url} />} /> : <LinkChip url={found.link.url} />}
      {found.after}
    </>
  );
}

/** The pull request or issue the message's first link names on GitHub, as a card under the text. */
export function WorkItemCard({ text }: { text: string }) {
  const found = findFirstWebLink(text);
  const item = found?.link.workItem;
  if (!found || !item) return null;
  const url = found.link.url;
  const Icon = item.kind === "pr" ? GitPullRequest : CircleDot;
  return (
    <a
      href={url}
      title={url}
      className="mt-1.5 flex items-center gap-1.5 rounded-md border border-edge px-2 py-1 text-[12px] hover:bg-white/5"
      onClick={(e) => {
        e.preventDefault();
        openWebLink(url);
      }}
      data-work-item-card={item.kind}
    >
      <Icon size={12} aria-hidden className="shrink-0 opacity-70" />
      <span className="font-medium">{item.kind === "pr" ? "Pull request" : "Issue"}</span>
      <span className="truncate opacity-70">{`${item.repo} #${item.number}`}</span>
    </a>
  );
}

function CiContext({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="mt-1.5 rounded-md border border-edge px-2 py-1 text-[12px]" data-ci-context>
      <button type="button" className="flex w-full items-center gap-1 text-left" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {open ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
        <span className="font-medium">CI context</span>
      </button>
      <div className="opacity-60">CI instructions and failure details included with this request.</div>
      {open && <pre className="mt-1 max-h-48 overflow-auto whitespace-pre-wrap font-mono text-[11px]">{text}</pre>}
    </div>
  );
}

interface OpinionCard {
  kind?: string;
  from?: string;
  to?: string;
  files?: unknown[];
}

/** The second-opinion, handoff or continue card a message carries. */
export function SecondOpinionCard({ card }: { card: OpinionCard }) {
  const title = card.kind === "handoff" ? "Handoff" : card.kind === "continue" ? "Continue" : "Second opinion";
  const name = (h?: string) => (h ? harnessLabel(h) : "");
  const files = Array.isArray(card.files) ? card.files.length : 0;
  return (
    <div className="mb-1.5 flex flex-wrap items-center gap-1.5 rounded-md border border-edge px-2 py-1 text-[12px]" data-second-opinion-card={card.kind ?? "review"}>
      <span className="font-medium">{title}</span>
      {card.from && <span className="opacity-70">{name(card.from)}</span>}
      {card.from && card.to && <span className="opacity-50">→</span>}
      {card.to && <span className="opacity-70">{name(card.to)}</span>}
      {files > 0 && <span className="opacity-50">{files === 1 ? "1 file" : `${files} files`}</span>}
    </div>
  );
}

interface NoteCardData {
  slug?: string;
  title?: string;
  project?: string;
}

/** The project a note came from: its logo or pixel icon and its name. */
function NoteProject({ path }: { path: string }) {
  const decor = projectDecor(path);
  return (
    <span className="flex min-w-0 shrink items-center gap-1 opacity-60" title={path} data-note-project>
      <ProjectIcon decor={decor} size={12} />
      <span className="truncate">{decor.label}</span>
    </span>
  );
}

export function NoteCard({ note, embedded, onRemove }: { note: NoteCardData; embedded?: boolean; onRemove?: () => void }) {
  const title = note.title || "Untitled";
  return (
    <div className="mb-1.5 flex min-w-0 max-w-full items-center gap-1.5 rounded-md border border-edge px-2 py-1 text-[12px]" data-note-card>
      <StickyNote size={12} aria-hidden className="shrink-0 opacity-70" />
      <span className="min-w-0 shrink truncate font-medium">Note{!embedded && note.slug ? ` · ${note.slug}` : ""}</span>
      <span className="min-w-0 truncate">{title}</span>
      {!embedded && note.project && <NoteProject path={note.project} />}
      {onRemove && (
        <button type="button" className="ml-auto opacity-60 hover:opacity-100" aria-label={`Remove note ${title}`} onClick={onRemove}>
          Remove
        </button>
      )}
    </div>
  );
}

function DeliveryRow({ block, delivery, onRetryMessage, onSendMessageNow }: { block: Block; delivery: MessageDelivery } & UserMessageActions) {
  if (delivery.state === "sending") {
    return (
      <div className="mt-1 flex items-center justify-end gap-2 text-[11px] opacity-70" data-delivery-row role="status">
        <span>Sending…</span>
      </div>
    );
  }
  if (delivery.state === "pending") {
    if (!onSendMessageNow) return null;
    return (
      <div className="mt-1 flex items-center justify-end gap-2 text-[11px] opacity-70" data-delivery-row>
        <span>Waiting to send</span>
        <button type="button" className="rounded border border-edge px-1.5 hover:bg-white/5" title="Stops the current reply if needed, then sends this message" onClick={() => onSendMessageNow(block.id)}>
          Send now
        </button>
      </div>
    );
  }
  return (
    <div className="mt-1 flex items-center justify-end gap-2 text-[11px] text-red-400" data-delivery-row>
      <span>{delivery.error ? `Not sent · ${delivery.error}` : "Not sent"}</span>
      {onRetryMessage && (
        <button type="button" className="rounded border border-edge px-1.5 text-content hover:bg-white/5" onClick={() => onRetryMessage(block.id)}>
          {delivery.state === "failed" ? "Retry" : "Resume"}
        </button>
      )}
    </div>
  );
}

function ActionButton({ label, onClick, pressed, children }: { label: string; onClick: () => void; pressed?: boolean; children: ReactNode }) {
  return (
    <button type="button" className="rounded p-1 opacity-60 hover:bg-white/5 hover:opacity-100" aria-label={label} title={label} aria-pressed={pressed} onClick={onClick}>
      {children}
    </button>
  );
}

function MessageActions({ block, text, onEdit, editing, onSaveNote }: { block: Block; text: string } & UserMessageActions) {
  const [status, setStatus] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const flash = (s: string) => {
    setStatus(s);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setStatus(null), 2000);
  };
  const copy = async () => {
    const attachments = (Array.isArray(block.attachments) ? block.attachments : []) as Parameters<typeof copyWithAttachments>[1];
    try {
      await copyWithAttachments(text, attachments);
      flash("Copied");
    } catch (e) {
      flash(`Copy failed. ${e instanceof Error ? e.message : String(e)}`);
    }
  };
  const save = async () => {
    try {
      await onSaveNote!(text, block.id);
      flash("Saved to Notes");
    } catch (e) {
      flash(`Could not save note. ${e instanceof Error ? e.message : String(e)}`);
    }
  };
  const at = typeof block.sentAt === "number" ? block.sentAt : typeof block.startedAt === "number" ? block.startedAt : undefined;
  return (
    <div className="user-message-actions flex items-center justify-end gap-0.5 pt-0.5 text-[11px]" data-user-message-actions>
      {status && <span className="mr-1 opacity-70" role="status">{status}</span>}
      <ActionButton label="Copy message" onClick={copy}><Copy size={12} /></ActionButton>
      {onEdit && (
        <ActionButton label={editing ? "Cancel edit" : "Edit and resend"} pressed={!!editing} onClick={onEdit}>
          <Pencil size={12} />
        </ActionButton>
      )}
      {onSaveNote && <ActionButton label="Save as note" onClick={save}><StickyNote size={12} /></ActionButton>}
      {at !== undefined && (
        <span className="px-1 opacity-50" title={new Date(at).toLocaleString()}>
          {new Date(at).toLocaleTimeString([], { hour: "numeric", minute: "2-digit" })}
        </span>
      )}
    </div>
  );
}

function AttachmentChips({ list }: { list: Attachment[] }) {
  return (
    <>
      {list.map((a, i) => (
        <AttachmentChip key={a.id ?? i} attachment={{ kind: "file", name: "Attachment", ...(a as object) } as never} />
      ))}
    </>
  );
}

/** The reaction in the message's corner; it pops in when it came after the message was first drawn. */
function ReactionBadge({ block, arrived }: { block: Block; arrived: boolean }) {
  if (block.orvoReaction == null) return null;
  return (
    <span className={`orvo-reaction-badge ${arrived ? "orvo-reaction-in" : ""}`} data-orvo-reaction aria-label={`Reacted ${String(block.orvoReaction)}`}>
      {String(block.orvoReaction)}
    </span>
  );
}

export function UserMessage({ block, layout, ...actions }: { block: Block; layout: "chat" | "full" } & UserMessageActions) {
  const text = userShownText(block);
  const chat = layout === "chat";
  const attachments = (Array.isArray(block.attachments) ? block.attachments : []) as Attachment[];
  const opinion = block.secondOpinion && typeof block.secondOpinion === "object" ? (block.secondOpinion as OpinionCard) : undefined;
  const note = block.noteCard && typeof block.noteCard === "object" ? (block.noteCard as NoteCardData) : undefined;
  const ci = typeof block.ciContext === "string" ? block.ciContext : "";
  const standalone = chat && !!actions.bubbleTail;
  const emoji = standalone && !attachments.length && !opinion && !note && !ci && !block.draft ? emojiOnly(text) : null;
  const photos = standalone ? attachments.filter(isPhoto) : [];
  const chips = photos.length ? attachments.filter((a) => !isPhoto(a)) : attachments;
  const inBubble = !!(chips.length || note || opinion || text || ci || block.draft);
  const oneLine = !text.includes("\n") && text.length < 60 && !chips.length && !opinion && !note && !ci;
  const { delivery } = actions;
  const reactedWhenDrawn = useRef(block.orvoReaction != null).current;
  const reaction = <ReactionBadge block={block} arrived={!reactedWhenDrawn} />;
  const message = {
    style: actions.stickyIndex !== undefined ? { zIndex: actions.stickyIndex } : undefined,
    "data-chat-message": true,
    "data-chat-message-role": "user",
    "data-draft": block.draft || undefined,
    "data-orvex": isOrvexMessage(block) || undefined,
  };
  return (
    <div
      className={`user-message-row user-message-hover-zone flex flex-col ${chat ? "items-end" : ""} ${actions.stackedOnPrevious ? "user-message-stacked" : ""}`}
      data-prompt-anchor={block.id}
      data-message-delivery={delivery?.state}
      data-message-stack={actions.compactFollowUp ? "true" : undefined}
      data-stacked-on-previous={actions.stackedOnPrevious ? "true" : undefined}
      data-editing-last-turn={actions.editing ? "true" : undefined}
    >
      {emoji ? (
        <div className="user-message-emoji relative" {...message} data-emoji-only={emoji.length} aria-label={text.trim()}>
          <span aria-hidden>{emoji.join("")}</span>
          <MessageEffect block={block} />
          {reaction}
        </div>
      ) : (
        <>
          {photos.length > 0 && (
            <div className="user-message-photos relative" data-message-photos={photos.length} {...(inBubble ? {} : message)}>
              {photos.map((a, i) => (
                <AttachmentChip key={a.id ?? i} photo attachment={{ name: "Image", ...(a as object) } as never} />
              ))}
              {!inBubble && reaction}
            </div>
          )}
          {inBubble && (
            <div
              className={`user-message-bubble agent-chat-user-bubble relative ${chat ? `max-w-[min(36rem,100%)] ${oneLine ? "rounded-full" : "rounded-2xl"}` : "w-full rounded-lg border border-edge"} ${standalone ? "user-bubble-tail" : ""} bg-white/5 px-3 py-2 text-[13px]`}
              {...message}
              data-bubble-tail={standalone || undefined}
            >
              {chips.length > 0 && (
                <div className="mb-1 flex flex-wrap gap-1">
                  <AttachmentChips list={chips} />
                </div>
              )}
              {note && <NoteCard note={note} />}
              {opinion && <SecondOpinionCard card={opinion} />}
              {text && (
                <Clamped lines={4} data-user-text>
                  <MessageText text={text} />
                </Clamped>
              )}
              {text && <WorkItemCard text={text} />}
              {ci && <CiContext text={ci} />}
              {block.draft && (
                <div className="mt-1.5 flex items-center gap-2 border-t border-edge pt-1.5 text-[11px]" data-draft-footer>
                  <span className="opacity-60">Draft</span>
                  <span className="flex-1" />
                  {actions.onRemoveDraft && <button type="button" aria-label="Remove draft" className="opacity-70 hover:opacity-100" onClick={() => actions.onRemoveDraft!(block.id)}>Remove</button>}
                  {actions.onEditDraft && <button type="button" aria-label="Edit draft" className="opacity-70 hover:opacity-100" onClick={() => actions.onEditDraft!(block.id)}>Edit</button>}
                  {actions.onSendDraft && <button type="button" aria-label="Send draft" className="font-medium" onClick={() => actions.onSendDraft!(block.id)}>Send</button>}
                </div>
              )}
              <MessageEffect block={block} />
              {reaction}
            </div>
          )}
        </>
      )}
      {delivery && <DeliveryRow block={block} delivery={delivery} {...actions} />}
      {!actions.compactFollowUp && !block.draft && <MessageActions block={block} text={text} {...actions} />}
    </div>
  );
}
