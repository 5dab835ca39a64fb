import { describe, expect, it } from "vitest";
import { documentCards, documentOpenLabel } from "./documents";

describe("an orvo's documents", () => {
  it("list the chat's artifact cards newest block first, a revision in place of the earlier card, broken cards left out", () => {
    const blocks = [
      { id: "a", artifactCards: [{ id: "plan", kind: "document", title: "Plan v1" }, { id: "chart", kind: "html", title: "Chart", summary: "Weekly" }] },
      { id: "b", text: "no cards" },
      { id: "c", artifactCards: [{ id: "notes", kind: "document", title: "Notes" }, { id: "plan", kind: "document", title: "Plan v2" }, { id: "x", kind: "pdf", title: "Nope" }, { id: "", kind: "document", title: "No id" }, { id: "y", kind: "html", title: " " }] },
    ];
    expect(documentCards(blocks)).toEqual([
      { id: "notes", kind: "document", title: "Notes" },
      { id: "plan", kind: "document", title: "Plan v2" },
      { id: "chart", kind: "html", title: "Chart", summary: "Weekly" },
    ]);
    expect(documentCards([])).toEqual([]);
  });

  it.each([
    [{ id: "p", kind: "document", title: "Release plan" }, "Open document Release plan"],
    [{ id: "c", kind: "html", title: "Launch chart" }, "Open visual Launch chart"],
  ] as const)("name their row by the kind in lower case: %j", (card, label) => {
    expect(documentOpenLabel(card)).toBe(label);
  });
});
