/*
 * Builds the prompt for a period summary from top to bottom: instructions, totals, projects,
 * desktop time, then the days. Notes and prompts are grouped by local day through pointers into
 * the caller's vectors, and the days then share one character budget. Project lines and prompt
 * lines take their names from the same function, so a project is spelled alike in both. Nothing is
 * sorted by time within a day: entries keep the order of the vectors passed in.
 */
#include "activity/period_digest.h"

#include <algorithm>
#include <map>

#include "activity/time.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"

namespace orvex::activity {

namespace {

constexpr std::size_t kProjectLines = 12;
constexpr std::size_t kDesktopEntries = 6;
constexpr std::size_t kDayPrompts = 3;
constexpr std::size_t kPromptChars = 140;
// The allowance for all days together, not for one; each day gets an equal share of it, but no
// less than kLeastDayChars.
constexpr std::size_t kDigestDayChars = 12'000;
constexpr std::size_t kLeastDayChars = 200;

constexpr const char* kInstructions[] = {
    "Format (Markdown, under 250 words):",
    "- **Highlights**: 3 to 6 bullets of what got done.",
    "- **By project**: one line per project with its agent time.",
    "- **Time**: agent time, active time and meetings, if given.",
    "- **Open threads**: unfinished work, only if the notes show any.",
    "Use only the information below. Do not run tools, open files, browse, or ask questions.",
};

// Cuts white space at the end only, so the indent of a nested Markdown bullet survives: "  - a  "
// gives "  - a" (offset 2 plus trimmed size 3, so 5 characters are kept). The pointer subtraction
// needs trim_whitespace to return a view into the same text.
std::string_view trim_end_space(std::string_view text) {
  std::string_view trimmed = trim_whitespace(text);
  if (trimmed.empty()) return trimmed;
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

struct ProjectTotals {
  std::string name;
  std::int64_t prompts = 0;
  std::int64_t agent_ms = 0;
};

// Sums prompts and agent time per project name, so two folders with the same last part share one
// line. An event without a duration adds 0.
std::string project_lines(const std::vector<records::ActivityEvent>& events) {
  std::map<std::string, ProjectTotals> by_name;
  for (const auto& e : events) {
    std::string name = activity_project_name(e.cwd);
    ProjectTotals& p = by_name[name];
    p.name = name;
    if (e.kind == "prompt") ++p.prompts;
    else p.agent_ms += e.duration_ms.value_or(0);
  }
  std::vector<ProjectTotals> sorted;
  for (auto& [name, totals] : by_name) sorted.push_back(std::move(totals));
  // The map hands the projects over in name order and the sort is stable, so projects equal in
  // both time and prompts stay alphabetical.
  std::stable_sort(sorted.begin(), sorted.end(), [](const ProjectTotals& a, const ProjectTotals& b) {
    if (a.agent_ms != b.agent_ms) return a.agent_ms > b.agent_ms;
    return a.prompts > b.prompts;
  });
  // Projects past the twelfth get no line here, though their events still count in the totals of
  // the digest.
  if (sorted.size() > kProjectLines) sorted.resize(kProjectLines);
  std::string out = "Projects:\n";
  for (const auto& p : sorted)
    out += "- " + p.name + ": " + std::to_string(p.prompts) + " prompts, " + format_activity_duration(p.agent_ms) + "\n";
  return out;
}

// Takes the first six entries as they come, without sorting, so the caller's order decides which
// ones are "top". The member pointer picks the name field, which lets apps and sites share this
// code.
template <class T>
std::string usage_list(const std::vector<T>& items, std::string T::*name) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < kDesktopEntries; ++i) {
    if (i) out += ", ";
    out += items[i].*name + " " + format_activity_duration(items[i].ms);
  }
  return out;
}

std::string desktop_lines(const records::ActivityWatchSummary& d) {
  std::string out = "Desktop: active " + format_activity_duration(d.active_ms) + ", meetings " +
                    format_activity_duration(d.meeting_ms) + " (" + std::to_string(d.meetings.size()) + " calls).\n";
  if (!d.apps.empty()) out += "Top apps: " + usage_list(d.apps, &records::AppUsage::app) + "\n";
  if (!d.sites.empty()) out += "Top sites: " + usage_list(d.sites, &records::WebsiteUsage::domain) + "\n";
  return out;
}

// Points into the vectors given to activity_period_digest, so it must not outlive that call.
struct Day {
  std::vector<const records::ActivityNote*> notes;
  std::vector<const records::ActivityEvent*> prompts;
};

// The day's lines, as many as fit the budget; "- …" ends a cut day.
std::string day_text(const Day& day, std::size_t budget) {
  std::string source;
  // Notes take the place of prompts: a day with even one note shows none of its prompts, and a day
  // without notes falls back to its first three.
  if (!day.notes.empty()) {
    for (std::size_t i = 0; i < day.notes.size(); ++i) {
      if (i) source += '\n';
      source += trim_whitespace(day.notes[i]->body);
    }
  } else {
    for (std::size_t i = 0; i < day.prompts.size() && i < kDayPrompts; ++i) {
      if (i) source += '\n';
      source += "- Prompt in " + activity_project_name(day.prompts[i]->cwd) + ": " +
                squeeze_text(day.prompts[i]->text, kPromptChars);
    }
  }
  std::string text;
  std::size_t chars = 0;
  for (std::string_view raw : split_lines(source)) {
    std::string_view line = trim_end_space(raw);
    if (line.empty()) continue;
    std::size_t line_chars = char_count(line);
    // The extra 1 stands for the line feed and is asked for even on the first line. With a budget
    // of 200 and 150 characters used, a line of 49 fits and a line of 50 ends the day.
    if (chars + line_chars + 1 <= budget) {
      if (!text.empty()) text += '\n', ++chars;
      text += line;
      chars += line_chars;
      continue;
    }
    // A first line that is too long is shortened instead of dropped, so the day does not end up
    // blank.
    if (!text.empty()) text += "\n- …";
    else text = squeeze_text(line, budget);
    break;
  }
  return text;
}

}  // namespace

std::string activity_project_name(std::string_view cwd) {
  std::string_view stripped = cwd;
  while (!stripped.empty() && (stripped.back() == '/' || stripped.back() == '\\')) stripped.remove_suffix(1);
  std::size_t cut = stripped.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? stripped : stripped.substr(cut + 1);
  // Reached when the folder is only separators: "/" strips to nothing and comes back as "/", while
  // "C:\work\app\" has already given "app".
  if (last.empty()) return std::string(trim_whitespace(cwd));
  return std::string(last);
}

std::string squeeze_text(std::string_view text, std::size_t limit) {
  return truncate_chars_ellipsis(collapse_whitespace(text), limit);
}

std::string activity_period_digest(std::string_view label, const std::vector<records::ActivityEvent>& events,
                                   const std::vector<records::ActivityNote>& notes,
                                   const records::ActivityWatchSummary* desktop, std::int64_t offset_min) {
  std::string out = "You are Orvex's activity scribe. Write a summary of the developer's " + std::string(label) + ".\n";
  for (const char* line : kInstructions) out += std::string(line) + "\n";

  std::int64_t prompts = 0;
  std::int64_t agent_ms = 0;
  for (const auto& e : events) {
    if (e.kind == "prompt") ++prompts;
    else if (e.kind == "turn") agent_ms += e.duration_ms.value_or(0);
  }
  out += "\nTotals: " + std::to_string(prompts) + " prompts, agents worked " + format_activity_duration(agent_ms) + ".\n";
  if (!events.empty()) out += project_lines(events);
  if (desktop && desktop->available) out += desktop_lines(*desktop);

  // Keyed by day number, so the days come out in date order. Only notes and prompts create an
  // entry, and the budget is therefore split among days that have something to tell.
  std::map<std::int64_t, Day> days;
  for (const auto& n : notes) days[local_day_number(n.ts, offset_min)].notes.push_back(&n);
  for (const auto& e : events)
    if (e.kind == "prompt") days[local_day_number(e.ts, offset_min)].prompts.push_back(&e);
  out += "\n";
  if (days.empty()) return out + "No activity was logged in this period.\n";
  // The return above keeps this from dividing by zero. Seven days get 1,714 characters each and
  // thirty get 400; a hundred would get 120 and are raised to 200, so long periods can pass the
  // 12,000 in total.
  std::size_t budget = std::max(kDigestDayChars / days.size(), kLeastDayChars);
  out += "By day:\n";
  for (const auto& [number, day] : days) out += format_day_label(number) + ":\n" + day_text(day, budget) + "\n";
  return out;
}

}  // namespace orvex::activity
