// A first message's generated title and linked work item, through the real
// driver, the harness client over the fake bridge and a scripted agent whose
// title helper answers.
import { resetGithubCaches } from "../github";
import { resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import { newSession, type Session } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { createTurnDriver } from "./driver";
import { answerTurnChecks } from "./testing/checks";
import { heldTurnAgent } from "./testing/agent";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;

function chat(answer: unknown, over: Partial<Session> = {}) {
  const asked: unknown[] = [];
  const turns = heldTurnAgent("codex", {
    generateTitle: async (request: unknown) => {
      asked.push(request);
      if (answer instanceof Error) throw answer;
      return answer;
    },
  });
  const host = sessionHostOf(workspaceStoreWith([{ ...newSession({ harness: "codex", cwd: "/p", id: "s1" }), ...over }]));
  return { host, turns, asked, driver: createTurnDriver(host), s: () => host.session("s1")! };
}

beforeEach(() => {
  bridge = fake();
  answerTurnChecks(bridge);
  resetGithubCaches();
  bridge.handle("git_github_repo", () => "acme/shop");
  bridge.handle("git_pr_status", () => ({ number: 31, title: "Cart", url: "https://github.com/acme/shop/pull/31", state: "OPEN" }));
  localStorage.clear();
});

describe("the title a first message earns", () => {
  it.each([
    ["an address in the message", "Review https://github.com/acme/api/pull/9 please", { title: "Review the API change", workItem: null }, { kind: "pr", repo: "acme/api", number: 9 }],
    ["an issue number, in the checkout's repository", "Fix issue 12 in the cart", { title: "Fix the cart", workItem: null }, { kind: "issue", repo: "acme/shop", number: 12 }],
    ["the helper's number", "Close out 44 today", { title: "Close out the ticket", workItem: { kind: "issue", number: 44 } }, { kind: "issue", repo: "acme/shop", number: 44 }],
    ["the current pull request", "Summarise this PR", { title: "Summarise the pull request", workItem: null }, { kind: "pr", repo: "acme/shop", number: 31 }],
    ["nothing", "Tidy the readme", { title: "Tidy up the readme", workItem: null }, undefined],
  ])("replaces the first-line title and links %s", async (_name, message, answer, linked) => {
    const w = chat(answer);
    w.driver.submitTurn("s1", message);
    expect(w.s().title).toBe(`codex · ${message}`);
    await until(() => w.s().title === `codex · ${answer.title}`);
    expect(w.asked[0]).toMatchObject({ sessionId: "s1", cwd: "/p", message });
    if (linked) await until(() => !!w.s().linkedWorkItem);
    else await until(() => w.turns.length === 1);
    expect(w.s().linkedWorkItem).toMatchObject(linked ?? {});
    if (!linked) expect(w.s().linkedWorkItem).toBeUndefined();
  });

  it("keeps a title the user chose meanwhile, asks only on the first turn unless told to, and ignores a failing helper", async () => {
    const w = chat({ title: "Better words", workItem: null });
    w.driver.submitTurn("s1", "first words");
    w.host.updateSession("s1", (s) => ({ ...s, title: "Mine" }));
    await until(() => w.asked.length === 1 && w.turns.length === 1);
    expect(w.s().title).toBe("Mine");
    w.turns[0].end();
    await until(() => !w.s().busy);
    w.driver.submitTurn("s1", "second");
    await until(() => w.turns.length === 2);
    expect(w.asked).toHaveLength(1);
    w.turns[1].end();
    await until(() => !w.s().busy);
    w.driver.submitTurn("s1", "third", [], { refreshTitle: true });
    await until(() => w.s().title === "codex · Better words");
    w.turns[2].end();
    await until(() => !w.s().busy);

    const failing = chat(new Error("helper is down"));
    failing.driver.submitTurn("s1", "Add a cache");
    await until(() => failing.asked.length === 1 && failing.turns.length === 1);
    expect(failing.s().title).toBe("codex · Add a cache");
  });
});
