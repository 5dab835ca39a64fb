import { colourForName, GROUP_COLOURS, mergeStreamText, pathSegments, streamTextDelta, textOrEmpty, trimPathEnds } from "./streamText";

describe("stream text, path and colour helpers", () => {
  it.each([
    ["", "a", "a"],
    ["a", "", "a"],
    ["a", "a", "aa"],
    ["hello", "hello", "hello"],
    ["hel", "hello", "hello"],
    ["hello  ", "hello", "hello  "],
    ["hello \n\t", "hello", "hello \n\t"],
    ["hello x", "hello", "hello xhello"],
    ["hello", "he", "hellohe"],
    ["foo", " bar", "foo bar"],
  ])("mergeStreamText(%j, %j) = %j", (old, chunk, out) => expect(mergeStreamText(old, chunk)).toBe(out));

  it.each([
    ["", "", ""],
    ["", "abc", "abc"],
    ["abc", "abc", ""],
    ["abc", "abcdef", "def"],
    ["abcdef", "abc", ""],
    ["abc", "xyz", "xyz"],
  ])("streamTextDelta(%j, %j) = %j", (old, snap, out) => expect(streamTextDelta(old, snap)).toBe(out));

  it.each([
    ["\t/home/a/b//\t", "/home/a/b"],
    ["C:\\x\\", "C:\\x"],
    ["/", ""],
    ["", ""],
  ])("trimPathEnds(%j) = %j", (path, out) => expect(trimPathEnds(path)).toBe(out));

  it("splits path segments and picks colours", () => {
    expect(pathSegments("\\\\srv\\share//dir\\")).toEqual(["srv", "share", "dir"]);
    expect(pathSegments(undefined)).toEqual([]);
    expect(trimPathEnds(undefined)).toBeUndefined();
    expect(textOrEmpty(5)).toBe("");
    expect(textOrEmpty("t")).toBe("t");
    expect(colourForName("")).toBe(GROUP_COLOURS[1]);
    expect(colourForName("a")).toBe(GROUP_COLOURS[1 + (97 % 8)]);
    const long = "x".repeat(50);
    expect(GROUP_COLOURS.slice(1)).toContain(colourForName(long));
  });
});
