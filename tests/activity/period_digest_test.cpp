// The period digest, byte for byte, and its parts as tables of cases.
#include "activity/period_digest.h"

#include <gtest/gtest.h>

#include "activity/time.h"

namespace orvex::activity {
namespace {

using records::ActivityEvent;
using records::ActivityNote;

const std::int64_t kMar3 = days_from_civil(2025, 3, 3) * kDayMs;  // a Monday, 00:00 UTC

ActivityEvent prompt(std::int64_t ts, std::string cwd, std::string text) {
  ActivityEvent e;
  e.ts = ts;
  e.kind = "prompt";
  e.cwd = std::move(cwd);
  e.text = std::move(text);
  return e;
}
// nullopt stands for a turn whose length is not known; it still puts its project on the list, with
// 0s.
ActivityEvent turn(std::int64_t ts, std::string cwd, std::optional<std::int64_t> ms) {
  ActivityEvent e;
  e.ts = ts;
  e.kind = "turn";
  e.cwd = std::move(cwd);
  e.duration_ms = ms;
  return e;
}
ActivityNote note(std::int64_t ts, std::string body) {
  ActivityNote n;
  n.ts = ts;
  n.body = std::move(body);
  n.kind = "prompts";
  return n;
}

// Holds the label "week of 3 March", so a test that compares with it must pass that same label.
const std::string kHead =
    "You are Orvex's activity scribe. Write a summary of the developer's week of 3 March.\n"
    "Format (Markdown, under 250 words):\n"
    "- **Highlights**: 3 to 6 bullets of what got done.\n"
    "- **By project**: one line per project with its agent time.\n"
    "- **Time**: agent time, active time and meetings, if given.\n"
    "- **Open threads**: unfinished work, only if the notes show any.\n"
    "Use only the information below. Do not run tools, open files, browse, or ask questions.\n";

TEST(PeriodDigest, WholeTextOfAWeek) {
  // The trailing slash in the second path does not make a second project. 5,430,000 ms are 90.5
  // minutes and show as 1h 30m, rounded down. The turn in api has no line under its day, as only
  // prompts and notes are listed there.
  std::vector<ActivityEvent> events = {
      prompt(kMar3 + 3'600'000, "/home/me/orvex", "Fix the\n\n  tray   icon"),
      turn(kMar3 + 3'700'000, "/home/me/orvex/", 5'430'000),
      prompt(kMar3 + 23 * 3'600'000 + 1'800'000, "C:\\work\\site\\", "Tweak CSS"),  // 23:30 UTC: Tuesday at +60
      turn(kMar3 + 2 * kDayMs, "/srv/api", std::nullopt),
  };
  // The body is trimmed, the CR LF becomes a line feed and the blank line in the middle
  // disappears.
  std::vector<ActivityNote> notes = {note(kMar3 + 2 * kDayMs, "  Wrote the API docs.\r\n\n- Reviewed PR 12  \n")};
  records::ActivityWatchSummary desktop;
  desktop.available = true;
  desktop.active_ms = 7'200'000;
  // The meeting time is taken from this total, 30 minutes, and not from the spans below, which are
  // 1 ms each. Those give only the number of calls; two with the same name count as two.
  desktop.meeting_ms = 1'800'000;
  desktop.meetings = {{0, 1, "Zoom"}, {2, 3, "Zoom"}};
  // Seven apps from 7 down to 1 minute, of which the digest names six; App6 is left out.
  for (int i = 0; i < 7; ++i) desktop.apps.push_back({"App" + std::to_string(i), 60'000 * (7 - i)});
  desktop.sites = {{"example.com", 90'000, {}}};

  EXPECT_EQ(activity_period_digest("week of 3 March", events, notes, &desktop, 60),
            kHead +
                "\n"
                "Totals: 2 prompts, agents worked 1h 30m.\n"
                "Projects:\n"
                "- orvex: 1 prompts, 1h 30m\n"
                "- site: 1 prompts, 0s\n"
                "- api: 0 prompts, 0s\n"
                "Desktop: active 2h 00m, meetings 30m (2 calls).\n"
                "Top apps: App0 7m, App1 6m, App2 5m, App3 4m, App4 3m, App5 2m\n"
                "Top sites: example.com 1m\n"
                "\n"
                "By day:\n"
                "Mon 3 Mar:\n"
                "- Prompt in orvex: Fix the tray icon\n"
                "Tue 4 Mar:\n"
                "- Prompt in site: Tweak CSS\n"
                "Wed 5 Mar:\n"
                "Wrote the API docs.\n"
                "- Reviewed PR 12\n");
}

TEST(PeriodDigest, TurnsOnlyAndEmptyPeriods) {
  records::ActivityWatchSummary down;
  down.error = "ActivityWatch is not running.";
  // A turn adds to the totals and projects but gives no day a line, so the digest still says that
  // nothing was logged. The summary that is not available leaves out the desktop line, and its
  // error text does not appear.
  EXPECT_EQ(activity_period_digest("week of 3 March", {turn(kMar3, "/p", 61'000)}, {}, &down, 0),
            kHead + "\nTotals: 0 prompts, agents worked 1m.\nProjects:\n- p: 0 prompts, 1m\n\n"
                    "No activity was logged in this period.\n");
  // Available but empty is different from not available: the desktop line appears with zeros,
  // while the lists of apps and sites are omitted.
  records::ActivityWatchSummary idle;
  idle.available = true;
  EXPECT_EQ(activity_period_digest("week of 3 March", {}, {}, &idle, 0),
            kHead + "\nTotals: 0 prompts, agents worked 0s.\nDesktop: active 0s, meetings 0s (0 calls).\n\n"
                    "No activity was logged in this period.\n");
  // A day whose only note is blank: its label and an empty line.
  EXPECT_EQ(activity_period_digest("week of 3 March", {}, {note(kMar3, " \n\t")}, nullptr, 0),
            kHead + "\nTotals: 0 prompts, agents worked 0s.\n\nBy day:\nMon 3 Mar:\n\n");
}

TEST(PeriodDigest, ProjectsAreNamedSortedAndCapped) {
  // Both kinds of slash separate, even mixed in one path, and those at the end are ignored. A path
  // made of separators alone is returned whole. Spaces are kept as they are, so "  //  " ends in a
  // part of two spaces.
  struct Name {
    const char* cwd;
    const char* project;
  } names[] = {{"/home/me/proj", "proj"}, {"/home/me/proj/", "proj"}, {"C:\\code\\proj\\", "proj"},
               {"proj", "proj"},          {"/", "/"},                  {"  //  ", "  "},
               {"\\\\", "\\\\"},              {"a/b\\c", "c"}};
  for (const Name& n : names) EXPECT_EQ(activity_project_name(n.cwd), n.project) << n.cwd;

  std::vector<ActivityEvent> events;
  // Thirteen projects, pa to pm, with 20 down to 8 minutes. Twelve are listed, so pm and the two
  // without time fall off the end.
  for (int i = 0; i < 13; ++i) events.push_back(turn(kMar3, "/p" + std::string(1, char('a' + i)), 60'000 * (20 - i)));
  events.push_back(turn(kMar3, "/tie-b", 0));
  events.push_back(turn(kMar3, "/tie-a", 0));
  events.push_back(prompt(kMar3, "/tie-b", "x"));
  std::string digest = activity_period_digest("week", events, {}, nullptr, 0);
  std::size_t first = digest.find("Projects:\n");
  // With no desktop summary a blank line follows the projects directly. Cutting there lets the
  // comparison notice a thirteenth line as well.
  std::size_t last = digest.find("\n\n", first);
  std::string projects = digest.substr(first, last - first);
  EXPECT_EQ(projects,
            "Projects:\n- pa: 0 prompts, 20m\n- pb: 0 prompts, 19m\n- pc: 0 prompts, 18m\n- pd: 0 prompts, 17m\n"
            "- pe: 0 prompts, 16m\n- pf: 0 prompts, 15m\n- pg: 0 prompts, 14m\n- ph: 0 prompts, 13m\n"
            "- pi: 0 prompts, 12m\n- pj: 0 prompts, 11m\n- pk: 0 prompts, 10m\n- pl: 0 prompts, 9m");
  // Equal times: more prompts first, then by name.
  std::string ties = activity_period_digest(
      "week", {turn(kMar3, "/tie-c", 0), turn(kMar3, "/tie-a", 0), prompt(kMar3, "/tie-b", "x")}, {}, nullptr, 0);
  EXPECT_NE(ties.find("- tie-b: 1 prompts, 0s\n- tie-a: 0 prompts, 0s\n- tie-c: 0 prompts, 0s\n"), std::string::npos)
      << ties;
}

TEST(PeriodDigest, DaysShareTheBudget) {
  auto day_block = [](const std::string& digest) { return digest.substr(digest.find("By day:\n")); };
  const std::string line150(150, 'a');

  // The first case has four prompts on Monday, of which three are shown. Tuesday has a note, so
  // its prompt is left out altogether.
  struct Case {
    const char* name;
    std::vector<ActivityNote> notes;
    std::vector<ActivityEvent> events;
    std::string block;
  } cases[] = {
      {"three prompts at most, notes win over prompts",
       {note(kMar3 + kDayMs, "Did things")},
       {prompt(kMar3, "/p", "one"), prompt(kMar3, "/p", "two"), prompt(kMar3, "/p", "three"),
        prompt(kMar3, "/p", "four"), prompt(kMar3 + kDayMs, "/p", "hidden")},
       "By day:\nMon 3 Mar:\n- Prompt in p: one\n- Prompt in p: two\n- Prompt in p: three\nTue 4 Mar:\nDid things\n"},
      {"long prompt squeezed to 140",
       {},
       {prompt(kMar3, "/p", std::string(200, 'z'))},
       "By day:\nMon 3 Mar:\n- Prompt in p: " + std::string(140, 'z') + "…\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(day_block(activity_period_digest("w", c.events, c.notes, nullptr, 0)), c.block) << c.name;

  // 100 days: 200 characters each. A first line past the budget is
  // squeezed to it; a later line that does not fit ends the day with "- …".
  std::vector<ActivityNote> hundred;
  // 100 days at 200 characters make 20,000, but three at 4,000 make only 12,000, so a day's share
  // is not simply one total divided by the number of days.
  for (int d = 0; d < 100; ++d) hundred.push_back(note(kMar3 + d * kDayMs, "n"));
  hundred[0].body = std::string(250, 'b');
  // The line break counts too: 150 + 1 + 50 is 201, one over the 200. The short "last" does not
  // get the room that is left, because the day ends at the first line that does not fit.
  hundred[1].body = line150 + "\n" + std::string(50, 'c') + "\nlast";
  // 150 + 1 + 49 is exactly 200 and stays whole.
  hundred[2].body = line150 + "\n" + std::string(49, 'c');
  std::string digest = activity_period_digest("w", {}, hundred, nullptr, 0);
  EXPECT_NE(digest.find("Mon 3 Mar:\n" + std::string(200, 'b') + "…\nTue 4 Mar:\n"), std::string::npos);
  EXPECT_NE(digest.find("Tue 4 Mar:\n" + line150 + "\n- …\nWed 5 Mar:\n"), std::string::npos);
  EXPECT_NE(digest.find("Wed 5 Mar:\n" + line150 + "\n" + std::string(49, 'c') + "\nThu 6 Mar:\n"), std::string::npos);

  // Three days: 4,000 characters each.
  std::vector<ActivityNote> three = {note(kMar3, std::string(3999, 'x')), note(kMar3 + kDayMs, std::string(4001, 'y')),
                                     note(kMar3 + 2 * kDayMs, "z")};
  std::string wide = activity_period_digest("w", {}, three, nullptr, 0);
  EXPECT_NE(wide.find("Mon 3 Mar:\n" + std::string(3999, 'x') + "\n"), std::string::npos);
  EXPECT_NE(wide.find("Tue 4 Mar:\n" + std::string(4000, 'y') + "…\n"), std::string::npos);
}

TEST(PeriodDigest, SqueezeText) {
  // The limit counts characters, not bytes: of four two-byte letters, two remain. The ellipsis
  // comes on top of the limit, and text of exactly that length gets none. The three bytes after
  // "b" are a wide Unicode space, which is squeezed like any other; the literal is split after
  // them because the "c" would otherwise be read as another hex digit.
  struct Case {
    const char* text;
    std::size_t limit;
    const char* out;
  } cases[] = {{"  a \n\t b\xe2\x80\x83" "c  ", 10, "a b c"}, {"abcdef", 3, "abc…"}, {"abc", 3, "abc"},
               {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9…"}, {"   ", 5, ""}};
  for (const Case& c : cases) EXPECT_EQ(squeeze_text(c.text, c.limit), c.out) << c.text;
}

}  // namespace
}  // namespace orvex::activity
