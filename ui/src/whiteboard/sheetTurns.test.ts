// A sheet chat's turns through the real turn driver (over the fake bridge)
// carry the sheet's block and ask for the app client; other chats' do not.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import type { TurnRequest } from "../harness/types";
import { addTurnSection, createTurnDriver } from "../turns";
import { answerTurnChecks } from "../turns/testing/checks";
import { newSession } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { sheetChatStore } from "./sheetChats";
import { sheetChatSection } from "./sheetTurns";

const fake = useFakeBridge(resetHarnessClientForTests);

describe("a sheet chat's turns", () => {
  it("carry the sheet's id and the app command line after the message, with app access; another chat's turn goes as typed", async () => {
    const bridge = fake();
    answerTurnChecks(bridge);
    bridge.handle("app_cli_path", () => "/opt/Orvex Beta/orvex");
    localStorage.clear();
    sheetChatStore.set("wb-lx3-abc123", "sheet-chat");
    const stop = addTurnSection(sheetChatSection);
    const sent: TurnRequest[] = [];
    registerHarnessAdapter({
      id: "codex",
      live: true,
      sendTurn: async (request) => void sent.push(request),
      steerTurn: async () => undefined,
      cancelTurn: async () => undefined,
      stopSession: async () => undefined,
    });
    try {
      const store = workspaceStoreWith([newSession({ harness: "codex", cwd: "/home/u", id: "sheet-chat" }), newSession({ harness: "codex", cwd: "/p", id: "plain" })]);
      const driver = createTurnDriver(sessionHostOf(store), { setDockBadge: () => undefined });
      driver.submitTurn("sheet-chat", "Draw the login flow");
      await until(() => sent.length === 1);
      const [message, block] = sent[0].text.split("\n\n");
      expect(message).toBe("Draw the login flow");
      expect(block.split("\n")[0]).toBe("<orvex_whiteboard_sheet>");
      expect(block.split("\n").at(-1)).toBe("</orvex_whiteboard_sheet>");
      expect(block).toContain("the sheet with id wb-lx3-abc123.");
      expect(block).toContain("`'/opt/Orvex Beta/orvex' app whiteboard.read`");
      expect(block).toContain("`'/opt/Orvex Beta/orvex' app whiteboard.draw`");
      expect(sent[0].appAccess).toBe(true);
      expect(bridge.commands("control_authorize_turn")[0].args).toMatchObject({ sessionId: "sheet-chat", appAccess: true });

      driver.submitTurn("plain", "Hello");
      await until(() => sent.length === 2);
      expect([sent[1].text, sent[1].appAccess]).toEqual(["Hello", undefined]);
      expect(bridge.commands("control_authorize_turn")[1].args).toMatchObject({ sessionId: "plain", appAccess: false });
    } finally {
      stop();
    }
  });
});
