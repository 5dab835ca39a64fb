import { changelogFor, CHANGELOG, formatChangelogDate, releaseNotesDescription, releaseNotesTabKey } from "./changelog";
import {
  checkForUpdates,
  classifyCheckFailure,
  downloadPercent,
  downloadingText,
  installUpdate,
  INSTALLED_UPDATE_KEY,
  pendingUpdate,
  resetUpdaterForTests,
  setUpdateAnnouncer,
  silentCheck,
  takeInstalledUpdateMarker,
  type UpdateSnapshot,
} from "./updater";
import { aboutDescription } from "./views";

const LOG = [
  "# Changelog",
  "",
  "## [Unreleased]",
  "- soon",
  "",
  "## [1.2.0] - 2025-03-04",
  "",
  "",
  "### Added",
  "- Zen",
  "   ",
  "## [1.1.0+x]",
  "- plus",
  "## [1.0.0] - March",
  "- odd date",
].join("\r\n");

describe("release notes", () => {
  it("finds sections literally and formats their dates", () => {
    const cases: Array<[string, string | null, string | null]> = [
      ["1.2.0", "### Added\n- Zen", "4 Mar 2025"],
      [" 1.2.0 ", "### Added\n- Zen", "4 Mar 2025"],
      ["1.1.0+x", "- plus", null],
      ["1.1.0.x", null, null],
      ["1.2.0|1.1.0+x", null, null],
      ["1.0.0", null, null],
      ["Unreleased", null, null],
      ["", null, null],
      ["9.9.9", null, null],
    ];
    for (const [version, body, date] of cases) {
      const notes = changelogFor(version, LOG);
      expect(notes?.body ?? null, version).toBe(body);
      expect(notes?.shownDate ?? null, version).toBe(date);
    }
    const notes = changelogFor("1.2.0", LOG)!;
    expect(notes.section).toBe("## [1.2.0] - 2025-03-04\n\n\n### Added\n- Zen");
    expect(releaseNotesDescription(notes)).toBe("Orvex 1.2.0 · 4 Mar 2025");
    expect(releaseNotesTabKey("1.2.0")).toBe("release-notes:1.2.0");
    expect(formatChangelogDate("2025-13-01")).toBe("2025-13-01");
    expect(CHANGELOG.includes("\r\n## [Unreleased]\r\n")).toBe(true);
    expect(changelogFor("0.16.0")?.date).toBe("2026-12-20");
  });
});

type Answers = Record<string, (args: unknown) => unknown>;

// A page bridge standing in for the core's plugins; dialogs answer `dialogAnswer`.
function bridge(answers: Answers, dialogAnswer: unknown = "Cancel") {
  const dialogs: string[] = [];
  const titles: string[] = [];
  const calls: string[] = [];
  const handlers = new Map<string, (p: unknown) => void>();
  window.__ORVEX__ = {
    invoke: async (name, args) => {
      calls.push(name);
      if (name === "plugin:dialog|message") {
        const a = args as { message: string; title: string };
        dialogs.push(a.message);
        titles.push(a.title);
        return dialogAnswer;
      }
      const answer = answers[name];
      return answer ? answer(args) : null;
    },
    listen: (name, handler) => {
      handlers.set(name, handler);
      return () => handlers.delete(name);
    },
  };
  return { dialogs, titles, calls, handlers };
}

const base: Answers = { "plugin:app|version": () => "1.0.0", "plugin:app|bundle_type": () => null };
const fail = (text: string) => () => {
  throw text;
};

beforeEach(() => {
  resetUpdaterForTests();
  localStorage.clear();
});
afterEach(() => delete window.__ORVEX__);

describe("update checks", () => {
  it("says each outcome of an interactive check", async () => {
    const cases: Array<[Answers, string, UpdateSnapshot["phase"]]> = [
      [{ "plugin:app|bundle_type": () => "deb" }, "Download one .deb from  and run: sudo apt install ./Orvex_X.Y.Z_amd64.deb\nReplace the file name with the one you downloaded.", "idle"],
      [{ "plugin:updater|check": fail("Updater does not have any endpoints set.") }, "Automatic updates aren't configured for this build.\n\nDownload releases at ", "idle"],
      [{ "plugin:updater|check": fail("the platform `linux-x86_64` was not found on the response `platforms` object") }, "Automatic updates aren't available for this install yet.\n\nDownload releases at ", "idle"],
      [{ "plugin:updater|check": fail("download failed: timeout") }, "Couldn't check for updates.\n\ndownload failed: timeout", "error"],
      [{ "plugin:updater|check": () => null }, "You're on the latest version.", "current"],
      [{ "plugin:updater|check": () => ({ version: "1.3.0", currentVersion: "1.0.0", body: "  Faster\n" }) }, "Orvex 1.3.0 is available (you have 1.0.0).\n\nFaster\n\nInstall now?", "available"],
    ];
    for (const [answers, message, phase] of cases) {
      const { dialogs, calls } = bridge({ ...base, ...answers });
      const seen: UpdateSnapshot[] = [];
      await checkForUpdates((s) => seen.push(s));
      expect(dialogs, message).toEqual([message]);
      expect(seen.at(-1)?.phase, message).toBe(phase);
      if (phase === "idle" && answers["plugin:app|bundle_type"]) expect(calls).not.toContain("plugin:updater|check");
    }
    expect(classifyCheckFailure("None of the fallback platforms were found")).toBe("unsupported");
  });

  it("announces each found version once and a silent check shows no dialog", async () => {
    const heard: string[] = [];
    setUpdateAnnouncer((v) => heard.push(v));
    const { dialogs, titles } = bridge({ ...base, "plugin:updater|check": () => ({ version: "1.3.0", currentVersion: "1.0.0" }) });
    const seen: UpdateSnapshot[] = [];
    await silentCheck((s) => seen.push(s));
    await silentCheck(() => {});
    await checkForUpdates(() => {});
    expect(heard).toEqual(["1.3.0"]);
    expect(seen.map((s) => s.phase)).toEqual(["checking", "available"]);
    expect(titles).toEqual(["Update available"]);
    expect(dialogs).toHaveLength(1);
    expect(pendingUpdate()?.version).toBe("1.3.0");

    bridge({ ...base, "plugin:updater|check": fail("offline") });
    const after: UpdateSnapshot[] = [];
    await silentCheck((s) => after.push(s));
    expect(after.at(-1)?.phase).toBe("idle");
  });
});

describe("installing", () => {
  it("reports progress, writes the marker and restarts", async () => {
    const env = bridge({
      ...base,
      "plugin:updater|check": () => ({ version: "1.3.0", currentVersion: "1.0.0" }),
      "plugin:updater|download_and_install": () => {
        const emit = env.handlers.get("updater://download")!;
        emit({ event: "Started", data: { contentLength: 200 } });
        emit({ event: "Progress", data: { chunkLength: 50 } });
        emit({ event: "Progress", data: { chunkLength: 151 } });
        emit({ event: "Finished" });
        return null;
      },
    });
    await silentCheck(() => {});
    const seen: UpdateSnapshot[] = [];
    await installUpdate((s) => seen.push(s));
    expect(seen.map((s) => s.progress)).toEqual([0, 0, 25, 100, 100, undefined]);
    expect(env.calls.at(-1)).toBe("plugin:process|restart");
    expect(localStorage.getItem(INSTALLED_UPDATE_KEY)).toBe('{"version":"1.3.0"}');
    expect(pendingUpdate()).toBeNull();
  });

  it("a failed install says so and changes nothing; no pending update installs nothing", async () => {
    const env = bridge({ ...base, "plugin:updater|check": () => ({ version: "1.3.0", currentVersion: "1.0.0" }), "plugin:updater|download_and_install": fail("the update's signature is not valid: the signature does not match the file") });
    const seen: UpdateSnapshot[] = [];
    await installUpdate((s) => seen.push(s));
    expect(seen.map((s) => s.phase)).toEqual(["idle"]);
    await silentCheck(() => {});
    await installUpdate((s) => seen.push(s));
    expect(env.dialogs).toEqual(["Couldn't install the update.\n\nthe update's signature is not valid: the signature does not match the file"]);
    expect(seen.at(-1)?.phase).toBe("error");
    expect(env.calls).not.toContain("plugin:process|restart");
    expect(localStorage.getItem(INSTALLED_UPDATE_KEY)).toBeNull();
  });

  it("reads the installed marker once and only when well formed", () => {
    const cases: Array<[string, string | null]> = [
      ['{"version":" 1.3.0 "}', "1.3.0"],
      ['{"version":""}', null],
      ['["1.3.0"]', null],
      ['"1.3.0"', null],
      ["{oops", null],
      ['{"version":5}', null],
    ];
    for (const [raw, want] of cases) {
      localStorage.setItem(INSTALLED_UPDATE_KEY, raw);
      expect(takeInstalledUpdateMarker(), raw).toBe(want);
      expect(takeInstalledUpdateMarker()).toBeNull();
    }
  });

  it("words the download and the About row", () => {
    expect(downloadPercent(5, 0)).toBeUndefined();
    expect(downloadPercent(5, null)).toBeUndefined();
    expect(downloadPercent(333, 1000)).toBe(33);
    expect(downloadingText(undefined)).toBe("Downloading…");
    expect(downloadingText(42)).toBe("Downloading 42%");
    const v = "1.0.0";
    expect(aboutDescription({ phase: "available", currentVersion: v, availableVersion: "1.3.0" })).toBe("Version 1.3.0 is available.");
    expect(aboutDescription({ phase: "error", currentVersion: v })).toBe("Update check failed.");
    expect(aboutDescription({ phase: "idle", currentVersion: v })).toBe("Orvex updates itself from the release feed.");
    expect(aboutDescription({ phase: "checking", currentVersion: v })).toBe("Checking for updates…");
  });
});
