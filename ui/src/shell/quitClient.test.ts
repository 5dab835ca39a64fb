import { installQuitListeners, isQuitting, registerQuitView } from "./quitClient";

type Handler = (payload: unknown) => void;

// A page bridge that records the calls and lets the test send events.
function fakeBridge(dialogAnswer: () => unknown = () => "No") {
  const calls: Array<{ name: string; args: unknown }> = [];
  const handlers = new Map<string, Handler>();
  window.__ORVEX__ = {
    invoke: async (name, args) => {
      calls.push({ name, args });
      if (name === "plugin:dialog|message") return dialogAnswer();
      return null;
    },
    listen: (name, handler) => {
      handlers.set(name, handler);
      return () => handlers.delete(name);
    },
  };
  const emit = async (name: string, payload: unknown) => {
    handlers.get(name)?.(payload);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { calls, emit, handlers };
}

let uninstall: () => void = () => {};
afterEach(() => {
  uninstall();
  delete window.__ORVEX__;
});

describe("quit client", () => {
  it("a page without a workspace view answers 0 and reports itself saved", async () => {
    const { calls, emit } = fakeBridge();
    uninstall = installQuitListeners();
    await emit("quit_poll", 4);
    await emit("quit_commit", 4);
    expect(calls).toEqual([
      { name: "quit_poll_reply", args: { id: 4, inFlight: 0 } },
      { name: "quit_ready", args: { id: 4, persisted: true } },
    ]);
    expect(isQuitting()).toBe(true);
    await emit("quit_aborted", null);
    expect(isQuitting()).toBe(false);
  });

  it("counts the view's running chats after flushing, and a failed save clears quitting", async () => {
    const { calls, emit } = fakeBridge();
    uninstall = installQuitListeners();
    const order: string[] = [];
    const withdraw = registerQuitView({
      flushSessionWrites: () => void order.push("flush"),
      runningCount: () => (order.push("count"), 3),
      saveForQuit: async () => false,
    });
    await emit("quit_poll", 1);
    expect(order).toEqual(["flush", "count"]);
    expect(calls[0]).toEqual({ name: "quit_poll_reply", args: { id: 1, inFlight: 3 } });
    await emit("quit_commit", 1);
    expect(calls[1]).toEqual({ name: "quit_ready", args: { id: 1, persisted: false } });
    expect(isQuitting()).toBe(false);
    withdraw();
    await emit("quit_poll", 2);
    expect(calls[2]).toEqual({ name: "quit_poll_reply", args: { id: 2, inFlight: 0 } });
  });

  it("asks with the Quit/No warning; Quit confirms, anything else does not", async () => {
    let answer: unknown = "Quit";
    const { calls, emit } = fakeBridge(() => answer);
    uninstall = installQuitListeners();
    await emit("quit_confirm", { id: 5, inFlight: 1 });
    expect(calls[0]).toEqual({
      name: "plugin:dialog|message",
      args: {
        message: "1 chat is still running. Quit anyway? It will resume when you reopen Orvex.",
        title: "Orvex",
        kind: "warning",
        buttons: { OkCancelCustom: ["Quit", "No"] },
      },
    });
    expect(calls[1]).toEqual({ name: "quit_decision", args: { id: 5, confirmed: true } });
    answer = "No";
    await emit("quit_confirm", { id: 6, inFlight: 2 });
    expect((calls[2].args as { message: string }).message).toBe(
      "2 chats are still running. Quit anyway? They will resume when you reopen Orvex.",
    );
    expect(calls[3]).toEqual({ name: "quit_decision", args: { id: 6, confirmed: false } });
  });

  it("a second confirmation while the dialog is open is answered not confirmed at once", async () => {
    let release: (v: unknown) => void = () => {};
    const { calls, emit } = fakeBridge(() => new Promise((r) => (release = r)));
    uninstall = installQuitListeners();
    await emit("quit_confirm", { id: 1, inFlight: 1 });
    await emit("quit_confirm", { id: 2, inFlight: 1 });
    expect(calls.filter((c) => c.name === "quit_decision")).toEqual([
      { name: "quit_decision", args: { id: 2, confirmed: false } },
    ]);
    release("Quit");
    await new Promise((r) => setTimeout(r, 0));
    expect(calls.filter((c) => c.name === "quit_decision")[1]).toEqual({
      name: "quit_decision",
      args: { id: 1, confirmed: true },
    });
  });
});
