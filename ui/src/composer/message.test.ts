import { appendQuote, composeMessage, recallHistory, sendKeyAction, withMcpPrefix, type ComposeInput, type KeyContext } from "./message";

describe("composed message", () => {
  const input = (text: string, over: Partial<ComposeInput> = {}): ComposeInput => ({ text, attachments: 0, mode: null, ...over });
  const cases: [string, ComposeInput, ReturnType<typeof composeMessage>][] = [
    ["/compact alone compacts", input(" /compact "), { kind: "compact" }],
    ["/compact with more is a message", input("/compact now"), { kind: "submit", text: "/compact now", intent: "default", restoreText: "/compact now" }],
    ["/plan x sends x with intent plan", input("/plan x"), { kind: "submit", text: "x", intent: "plan", restoreText: "x" }],
    ["the plan toggle sets the intent", input("do it", { mode: "plan" }), { kind: "submit", text: "do it", intent: "plan", restoreText: "do it" }],
    ["the operator toggle prefixes /operator", input("list sessions", { mode: "operator" }), { kind: "submit", text: "/operator list sessions", intent: "default", restoreText: "list sessions" }],
    ["an operator text gets no second prefix", input("/operator hi", { mode: "operator" }), { kind: "submit", text: "/operator hi", intent: "default", restoreText: "/operator hi" }],
    ["/orchestrator only where allowed", input("/orchestrator go", { orchestratorAllowed: true }), { kind: "submit", text: "go", intent: "orchestrate", restoreText: "go" }],
    ["/mcp alone opens the picker", input("/mcp"), { kind: "mcp-picker" }],
    ["/add-to-folder opens the folder picker first", input("/add-to-folder fix it"), { kind: "folder-picker" }],
    ["then the rest of the text is sent", input("/add-to-folder fix it", { folderChosen: true }), { kind: "submit", text: "fix it", intent: "default", restoreText: "fix it" }],
    ["/btw asks a side question", input("/btw why?"), { kind: "side-question", question: "why?" }],
    ["/draft saves where drafts can be saved", input("/draft later", { canSaveDraft: true }), { kind: "draft", text: "later" }],
    ["an empty message is nothing", input("   "), { kind: "nothing" }],
    ["an inbox card's prompt goes first", input("be brief", { inboxPrompt: "Review PR #4." }), { kind: "submit", text: "Review PR #4.\n\nbe brief", intent: "default", restoreText: "be brief" }],
    ["an empty message with a card goes out", input("", { hasCards: true }), { kind: "submit", text: "", intent: "default", restoreText: "" }],
  ];
  it.each(cases)("%s", (_n, given, want) => expect(composeMessage(given)).toEqual(want));

  it("puts the MCP context in front for tags still in the text", () => {
    const one = [{ server: "docs", provider: "Claude", token: "@docs" }];
    expect(withMcpPrefix("see @docs", one)).toBe('MCP context: Use the configured server "docs" (Claude) when relevant to this request.\n\nsee @docs');
    const two = [...one, { server: "db", provider: "Codex", token: "@db" }];
    expect(withMcpPrefix("@docs @db", two)).toMatch(/^MCP context: Use the configured servers "docs" \(Claude\), "db" \(Codex\) when relevant/);
    expect(withMcpPrefix("no tags", one)).toBe("no tags");
  });
});

describe("send key", () => {
  const ctx = (over: Partial<KeyContext>): KeyContext => ({ busy: true, canSteer: true, interactiveClaude: false, planOn: false, preference: "steer", modifier: false, ...over });
  const cases: [Partial<KeyContext>, string][] = [
    [{ busy: false }, "send"],
    [{}, "steer"],
    [{ modifier: true }, "queue"],
    [{ preference: "queue" }, "queue"],
    [{ preference: "queue", modifier: true }, "steer"],
    [{ planOn: true }, "queue"],
    [{ canSteer: false }, "queue"],
    [{ canSteer: false, interactiveClaude: true, modifier: true }, "send-now"],
    [{ canSteer: false, interactiveClaude: true }, "queue"],
  ];
  it.each(cases)("%o gives %s", (over, want) => expect(sendKeyAction(ctx(over))).toBe(want));

  it("recalls user messages newest first without drafts, internal ones or repeats", () => {
    const blocks = [
      { role: "user", text: "one" },
      { role: "assistant", text: "a" },
      { role: "user", text: " two " },
      { role: "user", text: "two" },
      { role: "user", text: "hidden", internal: true },
      { role: "user", text: "draft", draft: true },
    ];
    expect(recallHistory(blocks)).toEqual(["two", "one"]);
  });
});

describe("quoting into the composer", () => {
  it.each([
    ["", "a\n\nb", "quote", "> a\n>\n> b\n\n"],
    ["note", "x", "quote", "note\n\n> x\n\n"],
    ["note\n", "x", "plain", "note\n\nx\n\n"],
    ["note\n\n", "x", "plain", "note\n\nx\n\n"],
  ] as const)("%j + %j (%s)", (current, text, mode, want) => expect(appendQuote(current, text, mode)).toBe(want));
});
