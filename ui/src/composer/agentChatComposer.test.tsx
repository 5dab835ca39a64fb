// The orvo chat's composer over the real drafts store, trays and emoji picker.
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { beforeAll, beforeEach, expect, it } from "vitest";
import { attachmentTrays, resetAttachmentTrays } from "../attachments";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { rememberEmoji } from "../lib/emoji";
import { setEmojiDataLoader } from "../lib/emoji/emojiData";
import { AgentChatComposer } from "./AgentChatComposer";
import { composerDrafts } from "./drafts";

// jsdom has no ResizeObserver; the picker's grid asks for one.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

// The picker is a lazily loaded module: loaded here, its first opening does not
// wait on a module import, which on a loaded machine outlasts a find's wait.
beforeAll(async () => {
  await import("../lib/emoji/EmojiPickerPopover");
});

beforeEach(() => {
  cleanup();
  localStorage.clear();
  resetAttachmentTrays();
  new FakeBridge().install().handle("inspect_paths", (args) =>
    (args as { paths: string[] }).paths.map((path) => ({ path, name: path.split("/").pop(), size: 4, isDir: false })),
  );
});

const field = (view: ReturnType<typeof render>) => view.getByLabelText("Message Juno") as HTMLTextAreaElement;

it("sends the trimmed text and attachments, keeps them when refused, and shows a thrown error", async () => {
  const sent: [string, number][] = [];
  let answer: boolean | Error = true;
  const view = render(
    <AgentChatComposer
      sessionId="o1"
      name="Juno"
      onSend={async (text, attachments) => {
        sent.push([text, attachments.length]);
        if (answer instanceof Error) throw answer;
        return answer;
      }}
    />,
  );
  fireEvent.change(field(view), { target: { value: "  hello there  " } });
  expect(composerDrafts().text("o1")).toBe("  hello there  ");
  await act(() => attachmentTrays().addPaths("o1", ["/p/notes.md"]));
  answer = false;
  fireEvent.keyDown(field(view), { key: "Enter" });
  await waitFor(() => expect(sent).toEqual([["hello there", 1]]));
  await waitFor(() => expect((view.getByLabelText("Send") as HTMLButtonElement).disabled).toBe(false));
  expect(field(view).value).toBe("  hello there  ");
  answer = new Error("The orvo is resting.");
  fireEvent.keyDown(field(view), { key: "Enter" });
  await waitFor(() => expect(view.container.querySelector("[data-agent-chat-error]")?.textContent).toBe("The orvo is resting."));
  await waitFor(() => expect((view.getByLabelText("Send") as HTMLButtonElement).disabled).toBe(false));
  answer = true;
  // Shift+Enter is a line break, not a send.
  fireEvent.keyDown(field(view), { key: "Enter", shiftKey: true });
  expect(sent).toHaveLength(2);
  fireEvent.click(view.getByLabelText("Send"));
  await waitFor(() => expect(field(view).value).toBe(""));
  expect(attachmentTrays().get("o1").items).toEqual([]);
  expect(composerDrafts().text("o1")).toBe("");
});

it("offers Stop reply on an empty field and puts a picked emoji at the remembered caret", async () => {
  rememberEmoji("🎉");
  // The grid waits for its data; the recent row is there at once.
  setEmojiDataLoader(() => new Promise(() => undefined));
  let stopped = 0;
  const view = render(<AgentChatComposer sessionId="o2" name="Juno" onSend={() => true} onStop={() => stopped++} />);
  fireEvent.click(view.getByLabelText("Stop reply"));
  expect(stopped).toBe(1);
  const input = field(view);
  fireEvent.change(input, { target: { value: "well done" } });
  expect(view.queryByLabelText("Stop reply")).toBeNull();
  input.setSelectionRange(4, 4);
  fireEvent.select(input);
  fireEvent.click(view.getByLabelText("Add emoji"));
  fireEvent.click(await view.findByText("🎉"));
  expect(input.value).toBe("well🎉 done");
  setEmojiDataLoader(null);
});
