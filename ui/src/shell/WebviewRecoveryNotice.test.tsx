import { act, fireEvent, render, screen } from "@testing-library/react";
import { RECOVERY_NOTICE_MS, resetWebviewRecoveryForTests, WebviewRecoveryNotice } from "./WebviewRecoveryNotice";

function answerRecovery(answer: boolean | Error) {
  const calls: string[] = [];
  window.__ORVEX__ = {
    invoke: async (name: string) => {
      calls.push(name);
      if (answer instanceof Error) throw answer;
      return answer;
    },
    listen: () => () => {},
  } as unknown as typeof window.__ORVEX__;
  return calls;
}

async function settle() {
  await act(async () => {
    await Promise.resolve();
    await Promise.resolve();
  });
}

describe("webview recovery notice", () => {
  beforeEach(() => {
    resetWebviewRecoveryForTests();
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__ORVEX__;
  });

  it("shows once after a recovery and hides itself after eight seconds", async () => {
    const calls = answerRecovery(true);
    render(<WebviewRecoveryNotice />);
    await settle();
    const notice = screen.getByRole("status", { name: "Orvex reloaded" });
    expect(notice.textContent).toContain("Orvex reloaded after its display crashed. Unsent text was kept.");
    expect(notice.parentElement).toBe(document.body);
    act(() => vi.advanceTimersByTime(RECOVERY_NOTICE_MS - 1));
    expect(screen.queryByRole("status")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
    // A second asker in the same page gets the same answer without asking again.
    render(<WebviewRecoveryNotice />);
    await settle();
    expect(calls).toEqual(["take_webview_recovery"]);
  });

  it("closes on Dismiss", async () => {
    answerRecovery(true);
    render(<WebviewRecoveryNotice />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    ["no recovery", false],
    ["a failed call", new Error("not allowed")],
  ] as const)("shows nothing for %s", async (_name, answer) => {
    answerRecovery(answer);
    render(<WebviewRecoveryNotice />);
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("shows nothing when unmounted before the answer", async () => {
    answerRecovery(true);
    const { unmount } = render(<WebviewRecoveryNotice />);
    unmount();
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
  });
});
