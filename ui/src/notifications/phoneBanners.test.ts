import { describe, expect, it } from "vitest";
import { advancePhoneBanners, flushPhoneBanners, looksLikeCode, maskCodes, newPhoneBannerState, readPhoneListing, type PhoneNotice } from "./phoneBanners";

const notice = (key: string, postedAt: number, more: Partial<PhoneNotice> = {}): PhoneNotice => ({ key, package: "com.chat", app: "Chat", title: `T ${key}`, text: "hello", postedAt, ...more });
const listing = (onPhone: PhoneNotice[], receiving = true) => readPhoneListing({ receiving, stalled: false, paired: true, onPhone, earlier: [], icons: {} })!;

describe("one-time codes", () => {
  it("finds a code only with a code word and a digit run of its own", () => {
    const cases: [string, string, boolean][] = [
      ["Your code is 123456", "", true],
      ["Login total 1234.50", "", false],
      ["Bank", "Your one-time passcode: 8812", true],
      ["Order 123456 shipped", "", false],
      ["Sign-in code", "12:3456 or 1234-5", false],
      ["2FA", "use 0042", true],
      ["Verification", "123", false],
      ["Security", "code 123456789", false],
    ];
    for (const [title, text, code] of cases) expect(looksLikeCode(title, text), `${title} / ${text}`).toBe(code);
    expect(maskCodes("Your code is 123456")).toBe("Your code is ••••••");
    expect(maskCodes("total 1234.50")).toBe("total 1234.50");
  });
});

describe("phone banners", () => {
  it("announces nothing from the first listing, then folds an app's burst into one banner after 10 s", () => {
    const state = newPhoneBannerState();
    expect(advancePhoneBanners(state, listing([notice("old", 1), notice("old2", 2)]), 0).banners).toEqual([]);
    const first = advancePhoneBanners(state, listing([notice("old", 1), notice("a", 10, { title: "Your code is 123456" })]), 1000);
    expect(first.banners).toEqual([{ clickId: "orvex-phone:a", title: "Orvex-Phone · Chat", subtitle: "Your code is ••••••", body: "Code hidden — open to see" }]);
    const second = advancePhoneBanners(state, listing([notice("a", 10), notice("b", 11), notice("c", 12)]), 2000);
    expect(second.banners).toEqual([]);
    expect(second.flushAt.get("com.chat")).toBe(11_000);
    expect(flushPhoneBanners(state, "com.chat", 11_000)).toEqual({ clickId: "orvex-phone:c", title: "Orvex-Phone · Chat", subtitle: "2 new notifications", body: "T c" });
    expect(flushPhoneBanners(state, "com.chat", 11_000)).toBeNull();
    // An updated notification is announced again, once the window has passed.
    expect(advancePhoneBanners(state, listing([notice("a", 20), notice("b", 11), notice("c", 12)]), 21_000).banners.map((b) => b.clickId)).toEqual(["orvex-phone:a"]);
  });

  it("starts over while the phone is not receiving and skips the companion app", () => {
    const state = newPhoneBannerState();
    advancePhoneBanners(state, listing([]), 0);
    advancePhoneBanners(state, listing([], false), 1);
    expect(state.phase).toBe("seeding");
    expect(advancePhoneBanners(state, listing([notice("x", 5)]), 2).banners).toEqual([]);
    const own = advancePhoneBanners(state, listing([notice("x", 5), notice("me", 6, { package: "com.orvex.mobile.debug" })]), 3);
    expect(own.banners).toEqual([]);
  });

  it("reads listings as the window sees them", () => {
    expect(readPhoneListing("x")).toBeNull();
    const read = readPhoneListing({ receiving: 1, onPhone: [{ key: "k", package: "p", app: "", postedAt: "9" }, { key: 3 }], icons: { p: "AA", q: 4 } })!;
    expect(read.onPhone).toEqual([{ key: "k", package: "p", app: "p", title: "", text: "", postedAt: 0 }]);
    expect(read.receiving).toBe(false);
    expect(read.icons).toEqual({ p: "AA" });
  });

  it("shortens long texts to 239 characters and an ellipsis", () => {
    const state = newPhoneBannerState();
    advancePhoneBanners(state, listing([]), 0);
    const long = "word ".repeat(100);
    const [banner] = advancePhoneBanners(state, listing([notice("l", 1, { text: long })]), 1).banners;
    expect([...banner.body]).toHaveLength(240);
    expect(banner.body.endsWith("…")).toBe(true);
  });
});
