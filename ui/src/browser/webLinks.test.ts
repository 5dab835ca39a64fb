import { describeWebLink, findFirstWebLink, normalizeBrowserAddress } from "./webLinks";

describe("web links", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["localhost:5173", "http://localhost:5173"],
    ["LOCALHOST:3000/app", "http://LOCALHOST:3000/app"],
    ["127.0.0.1:8080", "http://127.0.0.1:8080"],
    ["[::1]:80/x", "http://[::1]:80/x"],
    ["docs.rs/x", "https://docs.rs/x"],
    ["my-site.example.org:8443/a?b", "https://my-site.example.org:8443/a?b"],
    ["  https://Example.com/a  ", "https://Example.com/a"],
    ["two words", "https://www.google.com/search?q=two%20words"],
    ["single", "https://www.google.com/search?q=single"],
    ["localhost.", "https://www.google.com/search?q=localhost."],
    ["http://", null],
    ["https://exa mple.com", null],
    ["   ", null],
  ])("%j becomes %j", (typed, want) => {
    expect(normalizeBrowserAddress(typed)).toBe(want);
  });

  it("searches on the page the user chose", () => {
    localStorage.setItem("orvex.browser.searchPage", "https://search.example/find?x=1");
    expect(normalizeBrowserAddress("a&b")).toBe("https://search.example/find?q=a%26b");
    localStorage.setItem("orvex.browser.searchPage", "javascript:alert(1)");
    expect(normalizeBrowserAddress("a")).toBe("https://www.google.com/search?q=a");
  });

  it.each([
    ["see https://en.wikipedia.org/wiki/Rust_(language) now", "https://en.wikipedia.org/wiki/Rust_(language)", " now"],
    ["(see https://example.com/a)", "https://example.com/a", ")"],
    ["Read https://example.com/a.", "https://example.com/a", "."],
    ["list [https://example.com/x]] end", "https://example.com/x", "]] end"],
    ["go to HTTPS://Example.com/!;:", "https://example.com/", "!;:"],
    ['"https://example.com/q"', "https://example.com/q", '"'],
  ])("finds the link of %j", (text, url, after) => {
    const found = findFirstWebLink(text);
    expect(found?.link.url).toBe(url);
    expect(found?.after).toBe(after);
  });

  it("finds nothing in texts without a usable link", () => {
    for (const text of ["no link", "ftp://example.com/x", "https://user:pw@example.com/", "http://"])
      expect(findFirstWebLink(text)).toBeNull();
  });

  it("describes hosts and GitHub items", () => {
    expect(describeWebLink("https://WWW.Example.com./a?b=1#c")).toMatchObject({ host: "example.com", display: "example.com/a?b=1#c" });
    expect(describeWebLink("https://example.com/")?.display).toBe("example.com");
    expect(describeWebLink("https://github.com/o/r/pull/12")?.workItem).toEqual({ kind: "pr", repo: "o/r", number: 12 });
    expect(describeWebLink("https://github.com/o/r/ISSUES/3/x")?.workItem).toEqual({ kind: "issue", repo: "o/r", number: 3 });
    for (const url of [
      "https://github.com/o/r/pull/0",
      "https://github.com/o/r/pull/99999999999999999",
      "https://github.com/o/r/commits/1",
      "https://gitlab.com/o/r/pull/1",
    ])
      expect(describeWebLink(url)?.workItem).toBeUndefined();
  });
});
