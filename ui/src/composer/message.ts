// What a composer's text becomes when it is sent: its commands, mode toggles
// and MCP tags read into the message the driver gets, and which of send,
// queue or steer a key press asks for.

export type ComposerMode = "plan" | "operator" | "whiteboard" | "orchestrator" | "draft";
export type SendIntent = "default" | "plan" | "orchestrate";
export type KeyAction = "send" | "queue" | "steer" | "send-now";

export interface McpTag {
  server: string;
  provider: string;
  token: string;
}

export type ComposedMessage =
  | { kind: "nothing" }
  | { kind: "compact" }
  | { kind: "mcp-picker" }
  | { kind: "folder-picker" }
  | { kind: "draft"; text: string }
  | { kind: "side-question"; question: string }
  | { kind: "submit"; text: string; intent: SendIntent; restoreText: string };

const OPERATOR_LEAD = /^\/(operator|orvo|orvex|whiteboard)(\s|$)/i;

/** "/name" at the start of the text, followed by white space or the end. */
function leadingCommand(text: string, name: string): string | null {
  const m = new RegExp(`^\\s*/${name}(?:\\s+|$)`, "i").exec(text);
  return m ? text.slice(m[0].length) : null;
}

/** The text with the MCP context line in front, when its tags still appear in it. */
export function withMcpPrefix(text: string, tags: readonly McpTag[]): string {
  const used = tags.filter((t) => text.includes(t.token));
  if (!used.length) return text;
  const servers = used.map((t) => `${JSON.stringify(t.server)} (${t.provider})`).join(", ");
  return `MCP context: Use the configured server${used.length > 1 ? "s" : ""} ${servers} when relevant to this request.\n\n${text}`;
}

export interface ComposeInput {
  text: string;
  attachments: number;
  mode: ComposerMode | null;
  mcpTags?: readonly McpTag[];
  canSaveDraft?: boolean;
  hasCards?: boolean;
  /** A local session with the top bar: "/orchestrator" applies. */
  orchestratorAllowed?: boolean;
  /** The inbox card's prompt, put in front of the text. */
  inboxPrompt?: string;
  /** A folder was chosen for this message's "/add-to-folder". */
  folderChosen?: boolean;
}

export function composeMessage(input: ComposeInput): ComposedMessage {
  const tags = input.mcpTags ?? [];
  let text = input.text;
  const trimmed = text.trim();
  if (trimmed === "/mcp") return { kind: "mcp-picker" };
  if (input.canSaveDraft) {
    const rest = leadingCommand(text, "draft");
    if (rest !== null || input.mode === "draft") {
      const body = rest ?? text;
      if (!body.trim() && !input.attachments) return { kind: "nothing" };
      return { kind: "draft", text: withMcpPrefix(body, tags) };
    }
  }
  const btw = leadingCommand(text, "btw");
  if (btw !== null && !input.attachments && !input.hasCards) return { kind: "side-question", question: btw.trim() };
  const folder = leadingCommand(text, "add-to-folder");
  if (folder !== null) {
    if (!input.folderChosen) return { kind: "folder-picker" };
    text = folder;
  }
  if (trimmed === "/compact") return { kind: "compact" };
  let intent: SendIntent = input.mode === "plan" ? "plan" : input.mode === "orchestrator" ? "orchestrate" : "default";
  const plan = leadingCommand(text, "plan");
  if (plan !== null) {
    text = plan;
    intent = "plan";
  } else if (input.orchestratorAllowed) {
    const orchestrate = leadingCommand(text, "orchestrator");
    if (orchestrate !== null) {
      text = orchestrate;
      intent = "orchestrate";
    }
  }
  const restoreText = text;
  if (input.inboxPrompt) text = text.trim() ? `${input.inboxPrompt}\n\n${text}` : input.inboxPrompt;
  if (!OPERATOR_LEAD.test(text)) {
    if (input.mode === "whiteboard") text = `/whiteboard ${text}`;
    else if (input.mode === "operator") text = `/operator ${text}`;
  }
  if (!text.trim() && !input.attachments && !input.hasCards) return { kind: "nothing" };
  return { kind: "submit", text: withMcpPrefix(text, tags), intent, restoreText };
}

export interface KeyContext {
  busy: boolean;
  canSteer: boolean;
  interactiveClaude: boolean;
  planOn: boolean;
  preference: "queue" | "steer";
  /** Ctrl (Cmd on macOS) held with Enter. */
  modifier: boolean;
}

/** What Enter (or the send button, without the modifier) asks for. */
export function sendKeyAction(c: KeyContext): KeyAction {
  if (!c.busy) return "send";
  if (c.canSteer && !c.interactiveClaude && !c.planOn) {
    const preferred = c.preference === "queue" ? "queue" : "steer";
    const other = preferred === "queue" ? "steer" : "queue";
    return c.modifier ? other : preferred;
  }
  if (c.interactiveClaude && !c.planOn && c.modifier) return "send-now";
  return "queue";
}

/** The user messages a composer recalls with the arrow keys, newest first, without repeats in a row. */
export function recallHistory(blocks: readonly { role: string; text: string; draft?: boolean; internal?: boolean; orvoSessionCompletion?: unknown }[]): string[] {
  const out: string[] = [];
  for (let i = blocks.length - 1; i >= 0; i--) {
    const b = blocks[i];
    if (b.role !== "user" || b.draft || b.internal || b.orvoSessionCompletion) continue;
    const t = b.text.trim();
    if (t && out[out.length - 1] !== t) out.push(t);
  }
  return out;
}

/** The field's text with a quote (or plain text) appended after the right separator, followed by a blank line. */
export function appendQuote(current: string, text: string, mode: "quote" | "plain"): string {
  const body = mode === "quote" ? text.split("\n").map((l) => (l ? `> ${l}` : ">")).join("\n") : text;
  const separator = !current || current.endsWith("\n\n") ? "" : current.endsWith("\n") ? "\n" : "\n\n";
  return `${current}${separator}${body}\n\n`;
}
