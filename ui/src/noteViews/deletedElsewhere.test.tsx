import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { deleteNote, listNotes, NOTES_CHANGED_BROADCAST, type NoteRecord } from "../notes";
import { NotesView } from "./views/NotesView";
import { stubResizeObserver } from "../test/domStubs";

beforeAll(() => {
  stubResizeObserver();
});

/** The note store as the core keeps it: an upsert of an unknown id creates the note, unless that note was deleted. */
function noteStore(bridge: FakeBridge) {
  const notes = new Map<string, NoteRecord>();
  const deleted = new Set<string>();
  let clock = 1;
  bridge.handle("notes_list", () => [...notes.values()]);
  bridge.handle("notes_get", ({ id }) => notes.get(String(id)) ?? null);
  bridge.handle("notes_delete", ({ id }) => {
    if (notes.delete(String(id))) deleted.add(String(id));
  });
  bridge.handle("notes_upsert", ({ note }) => {
    const n = note as { id: string; title: string; body: string; tags: string[]; finalizeSlug?: boolean };
    const old = notes.get(n.id);
    if (!old && deleted.has(n.id)) throw new Error("This note was deleted");
    const pending = n.finalizeSlug ? false : (old?.slugPending ?? true);
    const saved: NoteRecord = { id: n.id, slug: pending ? "untitled" : n.title.toLowerCase().replace(/\W+/g, "-"), title: n.title, body: n.body, tags: n.tags ?? [], slugPending: pending, createdAt: old?.createdAt ?? clock, updatedAt: ++clock } as NoteRecord;
    notes.set(n.id, saved);
    return saved;
  });
  return notes;
}

let bridge: FakeBridge;
let notes: Map<string, NoteRecord>;
beforeEach(() => {
  bridge = new FakeBridge().install();
  notes = noteStore(bridge);
});
afterEach(() => {
  delete window.__ORVEX__;
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => void (await flush()));
};

describe("a note deleted elsewhere while open in the Notes view", () => {
  it.each([
    ["a new note whose slug is still pending", false],
    ["a note with an edit not yet saved", true],
  ])("stays deleted when its editor closes: %s", async (_name, typed) => {
    render(<NotesView cwd="/work/app" recents={[]} onClose={() => undefined} />);
    await settle();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: /New note/ })));
    await settle();
    const editor = document.querySelector<HTMLElement>("[data-note-editor]")!;
    const id = editor.dataset.noteEditor!;
    expect(notes.has(id)).toBe(true);
    if (typed) fireEvent.change(screen.getByLabelText("Note title"), { target: { value: "Release plan" } });
    // Another window (or the phone) deletes it; the store announces the change.
    notes.delete(id);
    await act(async () => void bridge.emit(NOTES_CHANGED_BROADCAST, null));
    await settle();
    await new Promise((r) => setTimeout(r, 450));
    await settle();
    expect(document.querySelector(`[data-note-editor="${id}"]`)).toBeNull();
    expect(notes.has(id)).toBe(false);
  });
});

describe("a note deleted while an edit of it is being saved", () => {
  it("stays deleted, and its editor closes without an error", async () => {
    render(<NotesView cwd="/work/app" recents={[]} onClose={() => undefined} />);
    await settle();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: /New note/ })));
    await settle();
    const id = document.querySelector<HTMLElement>("[data-note-editor]")!.dataset.noteEditor!;
    // The delete lands after the save has looked the note up, before it writes.
    bridge.handle("notes_get", ({ id: asked }) => {
      const found = notes.get(String(asked)) ?? null;
      if (found) void window.__ORVEX__!.invoke("notes_delete", { id: asked });
      return found;
    });
    fireEvent.change(screen.getByLabelText("Note title"), { target: { value: "Release plan" } });
    await new Promise((r) => setTimeout(r, 450));
    await settle();
    expect(notes.has(id)).toBe(false);
    expect(document.querySelector(`[data-note-editor="${id}"]`)).toBeNull();
    expect(screen.queryByText(/Could not save note/)).toBeNull();
  });
});

describe("the notes list after a change", () => {
  it("a forced load does not take a read that began before this window's delete", async () => {
    notes.set("n1", { id: "n1", slug: "a", title: "A", body: "", tags: [], slugPending: false, createdAt: 1, updatedAt: 1 } as NoteRecord);
    let release: () => void = () => undefined;
    let reads = 0;
    bridge.handle("notes_list", async () => {
      const snapshot = [...notes.values()];
      if (++reads === 1) await new Promise<void>((r) => (release = r));
      return snapshot;
    });
    const early = listNotes(true);
    await flush();
    await deleteNote("n1", false);
    const after = listNotes(true);
    release();
    expect((await early).map((n) => n.id)).toEqual(["n1"]);
    expect((await after).map((n) => n.id)).toEqual([]);
  });
});

describe("a new note's slug", () => {
  it("stays pending while the note is open, however often the view redraws, and is finalised when the editor closes", async () => {
    render(<NotesView cwd="/work/app" recents={[]} onClose={() => undefined} />);
    await settle();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: /New note/ })));
    await settle();
    const id = document.querySelector<HTMLElement>("[data-note-editor]")!.dataset.noteEditor!;
    fireEvent.change(screen.getByLabelText("Note title"), { target: { value: "Release plan" } });
    await new Promise((r) => setTimeout(r, 450));
    await settle();
    // Redraws: the list filter typed in and out.
    fireEvent.change(screen.getByLabelText("Filter notes"), { target: { value: "rel" } });
    fireEvent.change(screen.getByLabelText("Filter notes"), { target: { value: "" } });
    await settle();
    expect(notes.get(id)).toMatchObject({ title: "Release plan", slugPending: true });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: /New note/ })));
    await settle();
    expect(notes.get(id)).toMatchObject({ title: "Release plan", slugPending: false, slug: "release-plan" });
  });
});
