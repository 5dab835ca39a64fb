// The program's own release notes, compiled into the front end, and the
// lookup of one release's section.

const CHANGELOG_LINES = [
  "# Changelog",
  "",
  "All notable changes to Orvex are listed here. The format follows Keep a Changelog,",
  "and versions follow Semantic Versioning.",
  "",
  "## [Unreleased]",
  "",
  "## [0.16.0] - 2026-12-20",
  "",
  "### Added",
  "",
  "- Zen mode: a tall panel at the right edge of the screen with up to four chats, kept on top on request.",
  "- The release feed: Orvex checks for new versions, installs signed updates and says what changed.",
  "- Screen dimming from the phone.",
  "",
  "### Changed",
  "",
  "- Chats restore faster after a restart.",
  "",
  "## [0.15.0] - 2026-11-02",
  "",
  "### Added",
  "",
  "- Worktrees per chat and per-turn checkpoints.",
  "",
  "[Unreleased]: https://example.invalid/orvex/compare/v0.16.0...HEAD",
  "[0.16.0]: https://example.invalid/orvex/compare/v0.15.0...v0.16.0",
  "[0.15.0]: https://example.invalid/orvex/releases/tag/v0.15.0",
];

export const CHANGELOG = CHANGELOG_LINES.join("\r\n") + "\r\n";

export const NOTES_NOT_AVAILABLE = "Release notes for this version are not available in this build.";

export interface ReleaseNotes {
  version: string;
  /** The whole section, heading included. */
  section: string;
  /** The section without its heading and the blank lines after it. */
  body: string;
  /** The heading's date as written ("2025-03-04"), or null. */
  date: string | null;
  /** The date as shown ("4 Mar 2025"); another form unchanged. */
  shownDate: string | null;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function formatChangelogDate(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const month = m ? Number(m[2]) : 0;
  if (!m || month < 1 || month > 12) return date;
  return `${Number(m[3])} ${MONTHS[month - 1]} ${m[1]}`;
}

/** The section of `version`, matched literally; null for a blank version, "Unreleased" or none. */
export function changelogFor(version: string | null | undefined, changelog: string = CHANGELOG): ReleaseNotes | null {
  const wanted = (version ?? "").trim();
  if (!wanted || wanted === "Unreleased") return null;
  const lines = changelog.split(/\r?\n/);
  const heading = `## [${wanted}]`;
  let start = -1;
  let date: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line === heading) {
      start = i;
      break;
    }
    if (line.startsWith(heading + " - ")) {
      const rest = line.slice(heading.length + 3);
      if (/^\d{4}-\d{2}-\d{2}$/.test(rest)) {
        start = i;
        date = rest;
        break;
      }
    }
  }
  if (start < 0) return null;
  let end = lines.length;
  for (let i = start + 1; i < lines.length; i++) {
    if (lines[i].startsWith("## ")) {
      end = i;
      break;
    }
  }
  const section = lines.slice(start, end).join("\n").trimEnd();
  const bodyLines = lines.slice(start + 1, end);
  while (bodyLines.length > 0 && bodyLines[0].trim() === "") bodyLines.shift();
  return { version: wanted, section, body: bodyLines.join("\n").trimEnd(), date, shownDate: date ? formatChangelogDate(date) : null };
}

/** The dialog's description: "Orvex {version}" and the shown date when there is one. */
export function releaseNotesDescription(notes: ReleaseNotes): string {
  return notes.shownDate ? `Orvex ${notes.version} · ${notes.shownDate}` : `Orvex ${notes.version}`;
}

export const releaseNotesTabKey = (version: string) => `release-notes:${version}`;
export const releaseNotesTitle = (version: string) => `What's new in Orvex ${version}`;
