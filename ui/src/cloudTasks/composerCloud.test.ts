import { resetHarnessClientForTests } from "../harness/client";
import { useFakeBridge } from "../harness/testing/fakeBridge";
import { cloudProviderFor, launchFromComposer, launchRefusal, readExecution, storeExecution, type ComposerCloudInput } from "./composerCloud";

const composer = (over: Partial<ComposerCloudInput> = {}): ComposerCloudInput => ({ draftId: "d1", harness: "codex", cwd: "/work/app", blockCount: 0, ...over });

const fake = useFakeBridge(resetHarnessClientForTests);

describe("a composer's cloud choice", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    [composer(), "codex"],
    [composer({ harness: "claude" }), "claude"],
    [composer({ harness: "gemini" }), null],
    [composer({ blockCount: 2 }), null],
    [composer({ inboxAsk: true }), null],
    [composer({ remote: true }), null],
    [composer({ nativeResume: true }), null],
    [composer({ cwd: "~" }), null],
    [composer({ cwd: " " }), null],
  ])("eligibility %#", (input, provider) => {
    expect(cloudProviderFor(input)).toBe(provider);
  });

  it("keeps the execution per draft only", () => {
    expect(readExecution(composer())).toBe("local");
    storeExecution(composer(), "cloud");
    expect(readExecution(composer())).toBe("cloud");
    expect(localStorage.getItem("orvex.draftExecution.d1:codex:/work/app")).toBe("cloud");
    storeExecution(composer({ draftId: undefined }), "cloud");
    expect(readExecution(composer({ draftId: undefined }))).toBe("local");
    expect(readExecution(composer({ draftId: undefined }), true)).toBe("cloud");
  });

  it("refuses in the fixed order without starting anything", async () => {
    const base = { provider: "codex" as const, prompt: "fix", cwd: "/w", environmentId: "env" };
    expect(launchRefusal({ ...base, prompt: " ", attachments: 1 })).toBe("Write what the cloud task should do.");
    expect(launchRefusal({ ...base, attachments: 1, conflictingMode: true })).toBe("Cloud tasks take text only. Remove the attachments or switch to Local.");
    expect(launchRefusal({ ...base, conflictingMode: true })).toMatch(/^Cloud tasks start right away/);
    expect(launchRefusal({ ...base, environmentId: "" })).toBe("Enter your Codex cloud environment ID. Codex needs one to start a cloud task.");
    expect(launchRefusal({ ...base, environmentId: "-x" })).toBe("That environment ID is not valid.");
    expect(launchRefusal({ ...base, branch: "-b" })).toBe("That branch name is not valid.");
    expect(launchRefusal({ ...base, cwd: "~" })).toBe("Pick a project folder first; Codex cloud tasks start from it.");
    expect(launchRefusal({ provider: "claude", prompt: "x", cwd: "/w" })).toBeNull();
    await expect(launchFromComposer({ ...base, environmentId: "" })).resolves.toEqual({
      status: "rejected",
      message: "Enter your Codex cloud environment ID. Codex needs one to start a cloud task.",
    });
  });

  it("runs one launch at a time", async () => {
    let fail: (e: Error) => void = () => undefined;
    fake().handle("harness_spawn", () => new Promise((_, reject) => (fail = reject)));
    const request = { provider: "claude" as const, prompt: "fix", cwd: "/w" };
    const first = launchFromComposer(request);
    await expect(launchFromComposer(request)).resolves.toEqual({ status: "rejected", message: "A cloud launch is already in progress." });
    await new Promise((r) => setTimeout(r, 0));
    fail(new Error("no claude here"));
    await expect(first).resolves.toMatchObject({ status: "failed", message: expect.stringMatching(/^Claude cloud launch failed: .*no claude here/) });
  });
});
