import { describe, expect, it } from "vitest";
import { SearchQuery } from "@codemirror/search";
import { EditorSelection, EditorState } from "@codemirror/state";
import { countMatches } from "./find";
import { collectPreviewMatches } from "./previewFind";

const state = (doc: string, anchor = 0, head = anchor) => EditorState.create({ doc, selection: EditorSelection.single(anchor, head) });
const query = (search: string, extra: Partial<ConstructorParameters<typeof SearchQuery>[0]> = {}) => new SearchQuery({ search, literal: true, ...extra });

describe("editor find counter", () => {
  it.each([
    ["", {}, ""],
    ["(", { regexp: true }, "Invalid regex"],
    ["zzz", {}, "No results"],
    ["ab", {}, "2"],
    ["AB", { caseSensitive: true }, "No results"],
  ])("%j %o reads %j", (search, extra, text) => expect(countMatches(state("ab ab"), query(search, extra)).text).toBe(text));

  it("caps at 999 and names the selected match", () => {
    expect(countMatches(state("x".repeat(1500)), query("x")).text).toBe("999+");
    expect(countMatches(state("a b a b a", 4, 5), query("a")).text).toBe("2 of 3");
  });
});

describe("preview find", () => {
  const root = (html: string) => {
    const el = document.createElement("div");
    el.innerHTML = html;
    document.body.appendChild(el);
    return el;
  };
  const find = (el: Element, text: string, extra = {}) => collectPreviewMatches(el, { text, caseSensitive: false, wholeWord: false, regexp: false, ...extra });

  it("joins inline elements of a block but never crosses blocks", () => {
    const el = root("<p>sp<strong>lit</strong> word</p><p>acr</p><p>oss</p>");
    expect(find(el, "split").ranges.map((r) => r.toString())).toEqual(["split"]);
    expect(find(el, "across").ranges).toHaveLength(0);
  });

  it("leaves out hidden text, caps at 999 and reports a broken pattern", () => {
    const el = root(`<p>seen</p><p hidden>seen</p><div aria-hidden="true"><span>seen</span></div><p>${"x ".repeat(1500)}</p>`);
    expect(find(el, "seen").ranges).toHaveLength(1);
    const many = find(el, "x");
    expect(many.ranges).toHaveLength(999);
    expect(many.capped).toBe(true);
    expect(find(el, "[", { regexp: true })).toEqual({ ranges: [], capped: false, invalid: true });
    expect(find(el, "see", { wholeWord: true }).ranges).toHaveLength(0);
  });
});
