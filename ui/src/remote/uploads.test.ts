import { describe, expect, it } from "vitest";
import { encodeBase64 } from "../lib/base64";
import { TOO_MANY_ATTACHMENTS, UPLOAD_PIECE_CHARS, uploadAttachments } from "./uploads";
import type { HostRequest } from "./sync";

/** A host that keeps uploaded pieces and answers with the bytes it holds, unless told otherwise. */
function host(answer?: (params: Record<string, unknown>, held: number) => unknown) {
  const pieces: Record<string, unknown>[] = [];
  const held = new Map<string, number>();
  const request: HostRequest = async (method, params) => {
    expect(method).toBe("attachments.upload");
    pieces.push(params);
    const id = String(params.id);
    const bytes = (held.get(id) ?? 0) + atob(String(params.data)).length;
    held.set(id, bytes);
    return answer ? answer(params, bytes) : { offset: bytes };
  };
  return { pieces, request };
}

const noFile = () => Promise.reject(new Error("no file"));

describe("attachment uploads", () => {
  it("sends large data in pieces of whole Base64 groups, each offset the host's count so far", async () => {
    const bytes = new Uint8Array(1_200_000).map((_, i) => i % 251);
    const data = encodeBase64(bytes);
    const { pieces, request } = host();
    const [sent] = await uploadAttachments(request, [{ id: "a1", kind: "file", name: "big.bin", mimeType: "application/x-big", data }], noFile);
    expect(UPLOAD_PIECE_CHARS).toBe(699_048);
    expect(pieces.map((p) => (p.data as string).length)).toEqual([699_048, 699_048, data.length - 2 * 699_048]);
    expect(pieces.map((p) => p.offset)).toEqual([0, 524_286, 1_048_572]);
    expect(pieces.every((p) => p.size === 1_200_000 && p.id === "a1")).toBe(true);
    expect(sent).toEqual({ id: "a1", name: "big.bin", mimeType: "application/x-big", kind: "file", size: 1_200_000 });
  });

  it("an empty file is one piece with empty data; a file known by its path is read first", async () => {
    const { pieces, request } = host();
    const read = async (path: string) => (path === "/tmp/notes.txt" ? encodeBase64("hello") : "");
    const sent = await uploadAttachments(request, [{ id: "e", kind: "file", name: "empty", data: "" }, { id: "n", kind: "file", path: "/tmp/notes.txt" }], read);
    expect(pieces).toEqual([
      { id: "e", offset: 0, size: 0, data: "" },
      { id: "n", offset: 0, size: 5, data: encodeBase64("hello") },
    ]);
    expect(sent.map((s) => [s.name, s.size])).toEqual([["empty", 0], ["notes.txt", 5]]);
  });

  it.each([
    ["an offset that goes backwards", (_p: unknown, held: number) => ({ offset: held > 600_000 ? 10 : held })],
    ["an offset past the size", () => ({ offset: 10_000_000 })],
    ["a final offset short of the size", (_p: unknown, held: number) => ({ offset: held - 1 })],
    ["a reply without an offset", () => ({})],
  ])("%s fails the upload", async (_name, answer) => {
    const { request } = host(answer);
    const data = encodeBase64(new Uint8Array(1_000_000));
    await expect(uploadAttachments(request, [{ id: "x", kind: "file", name: "x.bin", data }], noFile)).rejects.toThrow("Could not finish uploading x.bin");
  });

  it("refuses before any upload: too many, too large, unreadable", async () => {
    const { pieces, request } = host();
    const many = Array.from({ length: 21 }, (_, i) => ({ kind: "file", name: `f${i}`, data: "" }));
    await expect(uploadAttachments(request, many, noFile)).rejects.toThrow(TOO_MANY_ATTACHMENTS);
    await expect(uploadAttachments(request, [{ kind: "image", name: "huge.png", size: 20 * 1024 * 1024 + 1 }], noFile)).rejects.toThrow(
      "huge.png is too large to send to a remote machine (20 MB maximum)",
    );
    await expect(uploadAttachments(request, [{ kind: "file", name: "gone.txt", path: "/nowhere/gone.txt" }], noFile)).rejects.toThrow("Cannot read gone.txt for remote upload");
    expect(pieces).toEqual([]);
  });
});
