// Reading the chats the Aside side panel relays: the request as the
// chat-completions format carries it, what kind of chat it is, and the
// answer's chunks and completion.

export type AsideRole = "system" | "developer" | "user" | "assistant" | "tool";
const ROLES: readonly string[] = ["system", "developer", "user", "assistant", "tool"];

export interface AsideMessage {
  role: AsideRole;
  text: string;
  hasImage: boolean;
}

export interface AsideChatRequest {
  model: string;
  messages: AsideMessage[];
  stream: boolean;
  effort?: string;
  toolCount: number;
  maxTokens?: number;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

function messageText(content: unknown): string {
  if (typeof content === "string") return content;
  if (!Array.isArray(content)) return "";
  return content
    .filter((p) => isObject(p) && p.type === "text" && typeof p.text === "string")
    .map((p) => (p as { text: string }).text)
    .join("\n");
}

const hasImagePart = (content: unknown) => Array.isArray(content) && content.some((p) => isObject(p) && (p.type === "image_url" || p.type === "image"));

/** The relayed body as a chat; throws with the text the panel is told. */
export function parseAsideChatRequest(body: unknown): AsideChatRequest {
  if (!isObject(body)) throw new Error("Expected a JSON object");
  const model = body.model;
  if (typeof model !== "string" || model.length < 1 || model.length > 300) throw new Error("Missing model");
  const raw = body.messages;
  if (!Array.isArray(raw) || raw.length === 0) throw new Error("Missing messages");
  if (raw.length > 5000) throw new Error("The chat is too long");
  const messages = raw.map((m): AsideMessage => {
    const role = isObject(m) ? m.role : undefined;
    if (typeof role !== "string" || !ROLES.includes(role)) throw new Error("Unknown message role");
    const content = (m as Record<string, unknown>).content;
    return { role: role as AsideRole, text: messageText(content), hasImage: hasImagePart(content) };
  });
  const request: AsideChatRequest = { model, messages, stream: body.stream === true, toolCount: Array.isArray(body.tools) ? body.tools.length : 0 };
  if (typeof body.reasoning_effort === "string" && body.reasoning_effort.length <= 32) request.effort = body.reasoning_effort;
  for (const key of ["max_completion_tokens", "max_tokens"]) {
    const v = body[key];
    if (typeof v === "number" && Number.isFinite(v)) {
      request.maxTokens = v;
      break;
    }
  }
  return request;
}

const startsWithTag = (m: AsideMessage, tag: string) => m.role === "user" && m.text.trimStart().startsWith(tag);
const isPageMessage = (m: AsideMessage) => startsWithTag(m, "<system_message>");
const isMemoriesMessage = (m: AsideMessage) => startsWithTag(m, "<recalled_memories>");
export const isRealUserMessage = (m: AsideMessage) => m.role === "user" && !isPageMessage(m) && !isMemoriesMessage(m);

export type AsideChat =
  | { kind: "title"; title: string }
  | { kind: "memory" }
  | { kind: "dream" }
  | { kind: "unsupported"; message: string }
  | {
      kind: "turn";
      prompt: string;
      history: string;
      earlierUserTexts: string[];
      allUserTexts: string[];
      imagesDropped: boolean;
      fromPanel: boolean;
    };

export const UNSUPPORTED_LAST_MESSAGE = "Orvex answers in its own words and doesn't run Aside's tools. Send your message again.";
export const EMPTY_MESSAGE = "Type a message for Orvex to answer.";
const PROMPT_LIMIT = 100_000;
const HISTORY_LIMIT = 20_000;
const PAGE_LIMIT = 2000;

/** A title of at most six words from the user's text. */
export function asideTitle(text: string): string {
  const words = text
    .replace(/<[^>]*>/g, " ")
    .replace(/[\r\n]+/g, " ")
    .split(/\s+/)
    .map((w) => w.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, ""))
    .filter(Boolean)
    .slice(0, 6);
  const title = words.join(" ").slice(0, 60).trim();
  return title ? title.charAt(0).toUpperCase() + title.slice(1) : "New chat";
}

export function classifyAsideChat(request: AsideChatRequest, affinity: string | null): AsideChat {
  const { messages } = request;
  const system = messages.filter((m) => m.role === "system" || m.role === "developer").map((m) => m.text).join("\n");
  const realUsers = messages.filter(isRealUserMessage);
  const lastReal = realUsers[realUsers.length - 1];
  if (lastReal?.text.trimStart().startsWith("You are now acting as the memory extraction subagent")) return { kind: "memory" };
  if (affinity === "aside:aux:memory-dream" || system.startsWith("You are Aside's memory dreaming pass")) return { kind: "dream" };
  if (system.startsWith("You name conversations") || (request.toolCount === 0 && request.maxTokens !== undefined && request.maxTokens <= 256))
    return { kind: "title", title: asideTitle(lastReal?.text ?? "") };
  if (messages[messages.length - 1].role !== "user") return { kind: "unsupported", message: UNSUPPORTED_LAST_MESSAGE };

  let start = messages.length;
  while (start > 0 && messages[start - 1].role === "user") start--;
  const current = messages.slice(start).filter(isRealUserMessage);
  const texts = current.map((m) => m.text.trim()).filter(Boolean);
  if (!texts.length) return { kind: "unsupported", message: EMPTY_MESSAGE };

  let prompt = texts.join("\n\n");
  const page = [...messages].reverse().find(isPageMessage);
  if (page) {
    const pageText = page.text.replace(/<\/?system_message>/g, "").trim().slice(0, PAGE_LIMIT);
    prompt += `\n\n<aside_page>\n${pageText}\n</aside_page>`;
  }
  prompt = prompt.slice(0, PROMPT_LIMIT);

  const earlier = messages.slice(0, start);
  let history = earlier
    .filter((m) => (isRealUserMessage(m) || m.role === "assistant") && m.text.trim())
    .map((m) => `${m.role === "user" ? "User" : "Assistant"}: ${m.text.trim()}`)
    .join("\n\n");
  if (history.length > HISTORY_LIMIT) history = "…" + history.slice(-HISTORY_LIMIT);

  return {
    kind: "turn",
    prompt,
    history,
    earlierUserTexts: earlier.filter(isRealUserMessage).map((m) => m.text.trim()),
    allUserTexts: realUsers.map((m) => m.text.trim()),
    imagesDropped: current.some((m) => m.hasImage),
    fromPanel: messages.some((m) => m.role === "user" && m.text.includes("You're being opened as a sidepanel")),
  };
}

/** The side panel's model name: harness, optional "@account", "/", model id. */
export interface AsideModelName {
  harness: string;
  accountId?: string;
  modelId: string;
}

export function parseAsideModelName(name: string, harnesses: readonly string[]): AsideModelName | null {
  const slash = name.indexOf("/");
  if (slash < 0) return null;
  const head = name.slice(0, slash);
  const modelId = name.slice(slash + 1);
  if (!modelId) return null;
  const at = head.indexOf("@");
  const harness = at < 0 ? head : head.slice(0, at);
  if (!harnesses.includes(harness)) return null;
  if (at < 0) return { harness, modelId };
  const accountId = head.slice(at + 1);
  return /^[A-Za-z0-9_-]{1,80}$/.test(accountId) ? { harness, accountId, modelId } : null;
}

const created = () => Math.floor(Date.now() / 1000);

export function asideChunk(id: string, model: string, delta: Record<string, string>, finish: "stop" | null = null): string {
  return JSON.stringify({ id, object: "chat.completion.chunk", created: created(), model, choices: [{ index: 0, delta, finish_reason: finish }] });
}

export function asideCompletion(id: string, model: string, text: string): string {
  return JSON.stringify({
    id,
    object: "chat.completion",
    created: created(),
    model,
    choices: [{ index: 0, message: { role: "assistant", content: text }, finish_reason: "stop" }],
    usage: { prompt_tokens: 0, completion_tokens: 0, total_tokens: 0 },
  });
}

// ---- conversations: which session answers a side-panel chat ------------------------

export const CONVERSATIONS_KEY = "orvex.asideLink.conversations";
const CONVERSATIONS_LIMIT = 500;

interface ConversationEntry {
  key: string;
  sessionId: string;
}

export const conversationLabel = (model: string, affinity: string | null) => (affinity ? `${model}\n${affinity}` : model);

export async function conversationKey(label: string, userTexts: readonly string[]): Promise<string> {
  const bytes = new TextEncoder().encode(JSON.stringify([label, ...userTexts]));
  const digest = await crypto.subtle.digest("SHA-256", bytes);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

function readConversations(): ConversationEntry[] {
  try {
    const raw = JSON.parse(localStorage.getItem(CONVERSATIONS_KEY) ?? "[]");
    if (!Array.isArray(raw)) return [];
    return raw.filter((e): e is ConversationEntry => !!e && typeof e.key === "string" && typeof e.sessionId === "string");
  } catch {
    return [];
  }
}

export const findConversation = (key: string): string | null => readConversations().find((e) => e.key === key)?.sessionId ?? null;

export function rememberConversation(key: string, sessionId: string): void {
  const next = [{ key, sessionId }, ...readConversations().filter((e) => e.key !== key)].slice(0, CONVERSATIONS_LIMIT);
  try {
    localStorage.setItem(CONVERSATIONS_KEY, JSON.stringify(next));
  } catch {
    // a full storage only forgets the conversation
  }
}
