// A workspace window's side of the aside link: it offers the program's
// models, answers each relayed chat with a turn of an ordinary agent session
// in the aside project folder, and sends the transcript's new text back as
// the chat's answer.

import type { ModelRecord } from "../harness/modelRegistry";
import { effortSetting } from "../models";
import { toolBlockTitle } from "../transcript/toolTitles";
import type { TranscriptBlock } from "../transcript/reducer";
import {
  classifyAsideChat,
  conversationKey,
  conversationLabel,
  findConversation,
  parseAsideChatRequest,
  parseAsideModelName,
  rememberConversation,
  type AsideModelName,
} from "./chat";
import { AsideReply, type AsideReplyLink } from "./reply";
import { ASIDE_HARNESS_IDS } from "./providers";

export const NO_LONGER_OFFERED = "This model is no longer in Orvex. Use “Add models to Aside” again.";
export const LOOP_WARNING =
  "Orvex didn't run this chat: it arrived while another Orvex chat was working and wasn't sent from the Aside side panel, so it looks like an agent asked Aside to answer itself (`aside exec`). Agents should use Aside's `repl` tool, or `aside exec -m <an Aside model>`. To start a chat yourself, send it from the side panel.";
export const NOT_STARTED = "⚠ Orvex did not start this turn. Check the CLI project in Orvex.";
export const IMAGES_DROPPED = "• Images aren't sent to Orvex yet; answering from the text.\n";
export const START_WATCHDOG_MS = 90_000;

/** The fields of a session the bridge reads. */
export interface AsideSession {
  id: string;
  cwd: string;
  busy?: boolean;
  blocks: readonly TranscriptBlock[];
}

export interface AsideStart {
  sessionId: string;
  harness: string;
  modelId: string;
  modelSettings: Record<string, string>;
  accountId?: string;
  text: string;
  appRequestId: string;
}

/** What the workspace root does for the bridge. */
export interface AsideBridgeOps {
  start(start: AsideStart): Promise<void>;
  send(sessionId: string, text: string, appRequestId: string): Promise<void>;
  stop(sessionId: string): void;
  /** The harness's catalogue entry of that id, when it is not locked (once the catalogue has loaded). */
  findModel(harness: string, modelId: string): Promise<ModelRecord | undefined>;
  sessions(): readonly AsideSession[];
}

export interface AsideRequestEvent {
  id: string;
  stream: boolean;
  body: unknown;
  session: string | null;
}

interface Cursor {
  sent: Map<string, number>;
  reported: Set<string>;
  wroteText: boolean;
  seenBusy: boolean;
}

interface Pending {
  sessionId: string;
  appRequestId: string;
  startedAt: number;
  reply: AsideReply;
  cursor: Cursor;
}

const newCursor = (): Cursor => ({ sent: new Map(), reported: new Set(), wroteText: false, seenBusy: false });

export interface AsideBridge {
  request(event: AsideRequestEvent): Promise<void>;
  cancel(id: string): void;
  /** The sessions changed: new transcript text goes out, finished turns end their chats. */
  update(): void;
  /** The start watchdog's round. */
  watch(now?: number): void;
  /** The window closes: every chat is finished. */
  end(): void;
  pendingCount(): number;
}

export function createAsideBridge(ops: AsideBridgeOps, link: AsideReplyLink, clock: () => number = Date.now): AsideBridge {
  const pending = new Map<string, Pending>();
  let ended = false;

  const drop = (id: string, stopTurn: boolean) => {
    const entry = pending.get(id);
    pending.delete(id);
    if (entry && stopTurn) ops.stop(entry.sessionId);
  };

  function runTranscript(id: string, entry: Pending, session: AsideSession): boolean {
    const blocks = session.blocks;
    const at = blocks.findIndex((b) => b.role === "user" && b.appRequestId === entry.appRequestId);
    if (at < 0) return false;
    let content = "";
    let reasoning = "";
    let assistantAfter = false;
    const c = entry.cursor;
    for (let i = at + 1; i < blocks.length; i++) {
      const b = blocks[i];
      if (b.internal || b.draft) continue;
      if (b.role === "user") break;
      if (b.role === "assistant" || b.role === "reasoning") {
        const sent = c.sent.get(b.id);
        const fresh = b.text.slice(sent ?? 0);
        if (b.role === "assistant") assistantAfter = true;
        if (!fresh) continue;
        c.sent.set(b.id, b.text.length);
        if (b.role === "reasoning") reasoning += fresh;
        else {
          content += (sent === undefined && c.wroteText ? "\n\n" : "") + fresh;
          c.wroteText = true;
        }
        continue;
      }
      if (c.reported.has(b.id)) continue;
      if (b.role === "tool") {
        c.reported.add(b.id);
        const summary = toolBlockTitle(b.tool?.kind, b.tool?.title ?? b.text, b.tool?.preview, session.cwd).trim();
        if (summary) reasoning += `\n• ${summary}\n`;
      } else if (b.role === "approval" && !b.approval?.decided) {
        c.reported.add(b.id);
        reasoning += "\n• Waiting for your approval in Orvex\n";
      } else if (b.role === "system" && b.notice === "error" && b.text.trim()) {
        c.reported.add(b.id);
        content += `${c.wroteText ? "\n\n" : ""}⚠ ${b.text.trim()}`;
        c.wroteText = true;
      }
    }
    if (session.busy) c.seenBusy = true;
    if (content || reasoning) entry.reply.say(content, reasoning);
    if (!session.busy && (c.seenBusy || assistantAfter)) {
      pending.delete(id);
      void entry.reply.finish();
    }
    return true;
  }

  function update(): void {
    const sessions = ops.sessions();
    for (const [id, entry] of [...pending]) {
      const session = sessions.find((s) => s.id === entry.sessionId);
      if (session) runTranscript(id, entry, session);
    }
  }

  async function runTurn(event: AsideRequestEvent, reply: AsideReply, chat: Extract<ReturnType<typeof classifyAsideChat>, { kind: "turn" }>, model: string, effort: string | undefined, affinity: string | null) {
    const name: AsideModelName | null = parseAsideModelName(model, ASIDE_HARNESS_IDS);
    const record = name ? await ops.findModel(name.harness, name.modelId) : undefined;
    if (!name || !record) throw new Error(NO_LONGER_OFFERED);
    const others = [...pending.values()].length;
    if (!chat.earlierUserTexts.length && !chat.fromPanel && others > 0) {
      reply.say(LOOP_WARNING);
      await reply.finish();
      return;
    }
    const appRequestId = `aside:${event.id}`;
    const label = conversationLabel(model, affinity);
    let sessionId: string | null = null;
    if (chat.earlierUserTexts.length) {
      const found = findConversation(await conversationKey(label, chat.earlierUserTexts));
      if (found) {
        try {
          await ops.send(found, chat.prompt, appRequestId);
          sessionId = found;
        } catch (error) {
          console.warn("[aside-link] starting a new session:", error instanceof Error ? error.message : error);
        }
      }
    }
    if (!sessionId) {
      sessionId = crypto.randomUUID();
      const settings: Record<string, string> = {};
      const effortOf = effortSetting(record);
      if (effort && effortOf?.options.some((o) => o.value === effort)) settings[effortOf.id] = effort;
      if (name.harness === "claude") settings.claudeExecution = "interactive";
      const text =
        chat.earlierUserTexts.length && chat.history ? `Earlier in this Aside chat:\n\n<aside_history>\n${chat.history}\n</aside_history>\n\n${chat.prompt}` : chat.prompt;
      await ops.start({ sessionId, harness: name.harness, modelId: record.id, modelSettings: settings, accountId: name.accountId, text, appRequestId });
    }
    rememberConversation(await conversationKey(label, chat.allUserTexts), sessionId);
    if (chat.imagesDropped) reply.say("", IMAGES_DROPPED);
    if (ended || reply.gone) return;
    pending.set(event.id, { sessionId, appRequestId, startedAt: clock(), reply, cursor: newCursor() });
    update();
  }

  return {
    async request(event) {
      const affinity = typeof event.session === "string" && event.session ? event.session : null;
      const body = event.body as { model?: unknown } | null;
      const model = typeof body?.model === "string" ? body.model : "orvex";
      const reply = new AsideReply(event.id, event.stream, model, link, () => drop(event.id, true));
      try {
        const request = parseAsideChatRequest(event.body);
        const chat = classifyAsideChat(request, affinity);
        switch (chat.kind) {
          case "title": reply.say(chat.title); break;
          case "memory": reply.say("No new memories."); break;
          case "dream": reply.say("No changes."); break;
          case "unsupported": reply.say(chat.message); break;
          case "turn": return await runTurn(event, reply, chat, request.model, request.effort, affinity);
        }
      } catch (error) {
        reply.say(`⚠ ${error instanceof Error ? error.message : String(error)}`);
      }
      await reply.finish();
    },
    cancel(id) {
      const entry = pending.get(id);
      if (!entry) return;
      entry.reply.gone = true;
      drop(id, true);
    },
    update,
    watch(now = clock()) {
      for (const [id, entry] of [...pending]) {
        if (entry.cursor.seenBusy || now - entry.startedAt < START_WATCHDOG_MS) continue;
        pending.delete(id);
        entry.reply.say(NOT_STARTED);
        void entry.reply.finish();
      }
    },
    end() {
      ended = true;
      for (const entry of pending.values()) void entry.reply.finish();
      pending.clear();
    },
    pendingCount: () => pending.size,
  };
}
