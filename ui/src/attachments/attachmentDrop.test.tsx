import { beforeEach, expect, it } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { FILE_DRAG_EVENT } from "../files";
import { useAttachmentDrop } from "./AttachmentTray";
import { attachmentTrays, resetAttachmentTrays } from "./tray";

function Box() {
  const drop = useAttachmentDrop("s1", true);
  return <div ref={drop.boxRef} data-box data-dropping={drop.dragging || undefined} />;
}

const announce = (detail: object) => act(() => void window.dispatchEvent(new CustomEvent(FILE_DRAG_EVENT, { detail })));

beforeEach(() => {
  cleanup();
  resetAttachmentTrays();
  new FakeBridge().install().handle("inspect_paths", (args) =>
    (args as { paths: string[] }).paths.map((path) => ({ path, name: path.split("/").pop(), size: 4, isDir: false })),
  );
});

it("takes a file dragged from the program's file views when it is dropped on the box", async () => {
  render(<Box />);
  const box = document.querySelector("[data-box]") as HTMLElement;
  box.getBoundingClientRect = () => ({ left: 0, top: 0, right: 100, bottom: 50, width: 100, height: 50, x: 0, y: 0, toJSON: () => ({}) });
  await announce({ type: "move", path: "/p/a.rs", x: 10, y: 10 });
  expect(box.dataset.dropping).toBe("true");
  await announce({ type: "drop", path: "/p/outside.rs", x: 300, y: 10 });
  await announce({ type: "drop", path: "/p/a.rs", x: 10, y: 10 });
  await act(() => flush());
  expect(box.dataset.dropping).toBeUndefined();
  expect(attachmentTrays().get("s1").items.map((r) => r.path)).toEqual(["/p/a.rs"]);
});
