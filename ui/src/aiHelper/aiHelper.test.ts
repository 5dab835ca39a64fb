import { HelperToolAttemptError, HelperUnavailableError } from "../harness/errors";
import { resetModelRegistryForTests, setHarnessAvailability } from "../harness/modelRegistry";
import {
  classifyHelperError,
  commitMessageText,
  fallbackPullRequestDraft,
  helperFailureMessage,
  HELPER_FAILURE_REASONS,
  normaliseBranchName,
  parseCommitAnswer,
  parsePullRequestAnswer,
  parseSessionTitle,
  pickHelperHarness,
  runHelper,
  truncateForPrompt,
  type HelperCallOptions,
  type HelperRequest,
  type HelperTarget,
} from "./index";

const claude: HelperTarget = { provider: "claude" };
const codex: HelperTarget = { provider: "codex", model: "gpt-5" };

type Step = string | Error;

/** A runner request whose tool answers from a script, one step per call, on a clock it moves. */
function scripted(steps: Step[], extra: Partial<HelperRequest<string>> = {}) {
  const seen: { target: string; prompt: string; options: HelperCallOptions }[] = [];
  let clock = 0;
  const request: HelperRequest<string> = {
    targets: [claude, codex],
    prompt: "Write it.",
    outputSchema: { type: "object" },
    parse: (reply) => (reply.startsWith("OK") ? reply : undefined),
    expected: "a JSON object",
    timeoutMs: 60_000,
    deadlineMs: 100_000,
    isAvailable: () => true,
    now: () => clock,
    run: async (target, prompt, options) => {
      seen.push({ target: target.provider, prompt, options });
      clock += 1_000;
      const step = steps.shift();
      if (step === undefined) throw new Error("no more steps");
      if (step instanceof Error) throw step;
      return step;
    },
    ...extra,
  };
  return { request, seen, advance: (ms: number) => (clock += ms) };
}

describe("runHelper", () => {
  it("reports a missing first target without a call", async () => {
    const { request, seen } = scripted([], { targets: [null] });
    expect(await runHelper(request)).toEqual({ ok: false, kind: "unavailable", target: null, message: "No AI helper is configured.", calls: 0 });
    expect(seen).toHaveLength(0);
  });

  it("stops with under five seconds left, before calling", async () => {
    const { request, seen } = scripted(["OK"], { deadlineMs: 4_999 });
    expect(await runHelper(request)).toMatchObject({ ok: false, kind: "timeout", message: "The AI helper ran out of time.", calls: 0 });
    expect(seen).toHaveLength(0);
  });

  it("gives each call the smaller of its limit and the time left", async () => {
    const { request, seen } = scripted(["OK"], { deadlineMs: 30_000 });
    expect(await runHelper(request)).toMatchObject({ ok: true, value: "OK", target: claude, calls: 1 });
    expect(seen[0].options).toEqual({ timeoutMs: 30_000, outputSchema: { type: "object" } });
  });

  it("repeats a schema rejection once without the schema", async () => {
    const { request, seen } = scripted([new Error("invalid response_format: json_schema unsupported"), "OK again"]);
    expect(await runHelper(request)).toMatchObject({ ok: true, value: "OK again", calls: 2 });
    expect(seen.map((s) => "outputSchema" in s.options)).toEqual([true, false]);
  });

  it("asks an unusable first reply to be repaired, with the reply trimmed and cut", async () => {
    const long = `  ${"x".repeat(2_500)}  `;
    const { request, seen } = scripted([long, "OK fixed"]);
    expect(await runHelper(request)).toMatchObject({ ok: true, value: "OK fixed", calls: 2 });
    expect(seen[1].prompt).toBe(
      [
        "Write it.",
        "",
        "Your previous reply could not be used because it was not valid a JSON object.",
        "Previous reply (truncated):",
        "x".repeat(2_000),
        "",
        "Reply again with only a JSON object. No prose, no code fences.",
      ].join("\n"),
    );
    expect("outputSchema" in seen[1].options).toBe(false);
  });

  it.each([
    ["auth", new Error("401 Unauthorized")],
    ["tool-attempt", new HelperToolAttemptError("claude", "Bash -c ls")],
  ])("never retries %s", async (kind, error) => {
    const { request, seen } = scripted([error, "OK"]);
    expect(await runHelper(request)).toMatchObject({ ok: false, kind, target: claude, calls: 1 });
    expect(seen).toHaveLength(1);
  });

  it("falls back to the second target with one plain call", async () => {
    const { request, seen } = scripted(["nope", "still nope", "no JSON either"]);
    expect(await runHelper(request)).toMatchObject({ ok: false, kind: "invalid", target: codex, message: "The reply was not usable.", calls: 3 });
    expect(seen.map((s) => s.target)).toEqual(["claude", "claude", "codex"]);
    expect(seen[2].prompt).toBe("Write it.");
  });

  it("skips an unavailable first target and keeps its failure when there is no second", async () => {
    const a = scripted(["OK from codex"], { isAvailable: (t) => t.provider === "codex" });
    expect(await runHelper(a.request)).toMatchObject({ ok: true, target: codex, calls: 1 });
    const b = scripted([new Error("the tool crashed")], { targets: [claude] });
    expect(await runHelper(b.request)).toMatchObject({ ok: false, kind: "failed", message: "the tool crashed", calls: 1 });
  });

  it("ends as cancelled when the signal fires during a call", async () => {
    const abort = new AbortController();
    const { request } = scripted([], {
      signal: abort.signal,
      run: async () => {
        abort.abort();
        return "OK";
      },
    });
    expect(await runHelper(request)).toMatchObject({ ok: false, kind: "cancelled", message: "Cancelled.", calls: 1 });
  });
});

describe("classification", () => {
  it.each([
    [new HelperToolAttemptError("codex", ""), "tool-attempt"],
    [new Error("AI helper tried to use a tool (x: y)"), "tool-attempt"],
    [new HelperUnavailableError("gone"), "unavailable"],
    [new Error("Please log in required first"), "auth"],
    [new Error("Not signed in"), "auth"],
    [new Error("Invalid API key"), "auth"],
    [new Error("HTTP 4031 error"), "failed"],
    [new Error("outputSchema not supported"), "schema-rejected"],
    [new Error("request timed out"), "timeout"],
    ["exit code 1", "failed"],
  ])("%s → %s", (error, kind) => {
    expect(classifyHelperError(error)).toBe(kind);
  });

  it("names the tool attempt by the first word of the tool", () => {
    expect(new HelperToolAttemptError("claude", "Bash(ls -la)").message).toBe("AI helper tried to use a tool (claude: Bash(ls)");
    expect(new HelperToolAttemptError("codex", "  ").message).toBe("AI helper tried to use a tool (codex: unknown)");
    expect(Object.values(HELPER_FAILURE_REASONS)).toEqual([
      "needs sign-in", "tried a tool", "was cancelled", "took too long", "gave an unusable reply", "is not available", "failed",
    ]);
  });
});

describe("texts", () => {
  it("reads a commit message out of prose", () => {
    const reply = 'Sure! Here it is: {"subject":"Fix login bug.","body":["- a","- b"]} Hope that helps {"x":1}';
    expect(commitMessageText(parseCommitAnswer(reply)!)).toBe("Fix login bug\n\n- a\n- b");
    const long = parseCommitAnswer(JSON.stringify({ subject: `${"a".repeat(70)} bcdefghij`, body: "" }))!;
    expect([long.subject, long.subject.length]).toEqual([`${"a".repeat(70)} b`, 72]);
    expect(parseCommitAnswer('{"subject":"  ","body":"x"}')).toBeUndefined();
    expect(parseCommitAnswer('{"note":"a \\"}\\" brace"} {"subject":"Add it"}')).toEqual({ subject: "Add it", body: "" });
  });

  it.each([
    ['{"branch":"Fix: The Login Bug!!"}', "fix-the-login-bug"],
    ["  'Feature/ Add  --Dark_Mode'. ", "feature/-add-dark_mode"],
    ["...///", undefined],
    [`{"branch":"${"word-".repeat(20)}"}`, `${"word-".repeat(12)}word`],
  ])("branch %s → %s", (reply, name) => {
    expect(normaliseBranchName(reply)).toBe(name);
  });

  it("reads pull-request texts and drafts one from the commits", () => {
    expect(parsePullRequestAnswer('{"title":"Add login\\nmore","body":" ## Summary "}')).toEqual({ title: "Add login", body: "## Summary" });
    expect(parsePullRequestAnswer("Here is a description without JSON")).toBeUndefined();
    expect(fallbackPullRequestDraft({ commitSummary: "abc Fix it\ndef More\n", head: "topic" })).toEqual({
      title: "abc Fix it",
      body: "abc Fix it\ndef More",
    });
    expect(fallbackPullRequestDraft({ commitSummary: "", head: "topic" }).title).toBe("Update topic");
  });

  it("keeps a work item only when the message names its number", () => {
    const msg = "Look at issue 42 and PR #1234";
    expect(parseSessionTitle('{"title":"\\"Login fix\\"","workItem":{"kind":"issue","number":42}}', msg)).toEqual({
      title: "Login fix",
      workItem: { kind: "issue", number: 42 },
    });
    expect(parseSessionTitle('{"title":"X","workItem":{"kind":"pr","number":123}}', msg)!.workItem).toBeNull();
    expect(parseSessionTitle("Repair the login flow", msg)).toEqual({ title: "Repair the login flow", workItem: null });
    expect(parseSessionTitle("Single", msg)).toBeUndefined();
    expect(parseSessionTitle(`{"title":"${"t".repeat(60)}"}`, msg)!.title).toBe(`${"t".repeat(47)}...`);
  });

  it("marks cut prompt inputs", () => {
    expect(truncateForPrompt("abcdef", 4)).toBe("abcd\n\n[truncated]");
    expect(truncateForPrompt("abc", 4)).toBe("abc");
  });
});

describe("choosing and reporting", () => {
  beforeEach(() => resetModelRegistryForTests());

  it("uses the first available tool, the preferred one first", () => {
    setHarnessAvailability({ grok: false, claude: true, codex: true });
    expect(pickHelperHarness("grok")).toBe("claude");
    expect(pickHelperHarness("codex")).toBe("codex");
    setHarnessAvailability({ claude: false, codex: false });
    expect(pickHelperHarness("grok")).toBe("grok");
    expect(pickHelperHarness("pi")).toBe("cursor");
  });

  it.each([
    ["commit", "auth", claude, "Couldn't write a commit message: Claude Code needs you to sign in. Sign in, or choose another AI helper in Settings."],
    ["pull-request", "invalid", codex, "Couldn't write the pull request description with Codex: the reply wasn't in the expected format. Edit the draft below or try again."],
    ["commit", "timeout", null, "Couldn't write a commit message: the chosen AI helper took too long. Write one yourself or try again."],
    ["pull-request", "unavailable", null, "Couldn't write the pull request description: the chosen AI helper isn't available. Edit the draft below, or check Settings → Chat → AI helper."],
    ["commit", "tool-attempt", claude, "Couldn't write a commit message: Claude Code tried to use a tool, so Orvex stopped it. Nothing was changed. Try again or write one yourself."],
    ["pull-request", "failed", claude, "Couldn't write the pull request description with Claude Code. Edit the draft below or try again."],
    ["commit", "cancelled", claude, ""],
  ] as const)("%s %s", (purpose, kind, target, text) => {
    expect(helperFailureMessage(purpose, { kind, target })).toBe(text);
  });
});
