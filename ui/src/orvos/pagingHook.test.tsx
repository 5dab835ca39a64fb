import { describe, expect, it } from "vitest";
import { renderHook } from "@testing-library/react";
import type { TranscriptBlock } from "../transcript/reducer";
import { useOrvoTranscriptPaging } from "./paging";

const b = (id: string): TranscriptBlock => ({ id, role: "assistant", text: id }) as unknown as TranscriptBlock;

describe("the paging hook of a chat view", () => {
  it("shows each new state of the live session at once, paging on or off", () => {
    for (const enabled of [true, false]) {
      const first = { id: "s1", blocks: [b("a")], orvoTranscript: { before: null } };
      const { result, rerender } = renderHook(({ s }) => useOrvoTranscriptPaging(s, enabled), { initialProps: { s: first } });
      expect(result.current.blocks.map((x) => x.id)).toEqual(["a"]);
      rerender({ s: { ...first, blocks: [b("a"), b("answer")] } });
      expect(result.current.blocks.map((x) => x.id)).toEqual(["a", "answer"]);
      expect(result.current.hasEarlier).toBe(false);
    }
  });
});
