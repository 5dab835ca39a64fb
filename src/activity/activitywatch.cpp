#include "activity/activitywatch.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "account_identity/account_identity.h"
#include "activity/time.h"
#include "common/http_client.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "platform/app_paths.h"
#include "records/activitywatch_replies.h"
#include "records/browser_records.h"

namespace orvex::activity {

namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(4);
// A month of window events is tens of megabytes; the service is local.
constexpr std::size_t kReplyLimit = 256u << 20;
constexpr std::int64_t kWindowGapMs = 60'000;
constexpr std::int64_t kMeetingGapMs = 180'000;
constexpr std::int64_t kShortestMeetingMs = 120'000;
constexpr std::size_t kAppLimit = 8;
constexpr std::size_t kSiteLimit = 10;
constexpr std::size_t kTitleLimit = 8;
constexpr std::size_t kTitleChars = 120;

constexpr std::string_view kMeetHost = "meet.google.com";
constexpr std::string_view kZoomHost = "zoom.us";
constexpr std::string_view kTeamsLiveHost = "teams.live.com";
constexpr std::string_view kTeamsBusinessHost = "teams.microsoft.com";
constexpr std::string_view kLoopbackName = "localhost";

std::string_view data_text(const json::Value& data, std::string_view key) {
  const json::Value* v = data.find(key);
  return v && v->is_string() ? std::string_view(v->as_string()) : std::string_view();
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

ActiveSpan clipped(const DesktopEvent& e, std::int64_t start_ms, std::int64_t end_ms) {
  return {std::max(e.start_ms, start_ms), std::min(e.end_ms, end_ms)};
}

std::int64_t length(const ActiveSpan& s) { return std::max<std::int64_t>(0, s.end - s.start); }

// The overlap of `span` with a sorted disjoint list.
std::int64_t overlap(const ActiveSpan& span, const std::vector<ActiveSpan>& sorted) {
  auto it = std::upper_bound(sorted.begin(), sorted.end(), span.start,
                             [](std::int64_t s, const ActiveSpan& x) { return s < x.end; });
  std::int64_t total = 0;
  for (; it != sorted.end() && it->start < span.end; ++it)
    total += std::max<std::int64_t>(0, std::min(it->end, span.end) - std::max(it->start, span.start));
  return total;
}

std::vector<ActiveSpan> intersect(const std::vector<ActiveSpan>& a, const std::vector<ActiveSpan>& b) {
  std::vector<ActiveSpan> out;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    ActiveSpan s{std::max(a[i].start, b[j].start), std::min(a[i].end, b[j].end)};
    if (s.start < s.end) out.push_back(s);
    if (a[i].end < b[j].end) ++i;
    else ++j;
  }
  return out;
}

bool is_lower_first(char32_t c) {
  if (c >= 'a' && c <= 'z') return true;
  return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

// Totals by name, largest first and equal ones by name, at most `limit`.
template <class T, class Make>
std::vector<T> top_totals(const std::map<std::string, std::int64_t>& totals, std::size_t limit, Make make) {
  std::vector<std::pair<std::string, std::int64_t>> sorted(totals.begin(), totals.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (sorted.size() > limit) sorted.resize(limit);
  std::vector<T> out;
  for (auto& [name, ms] : sorted) out.push_back(make(name, ms));
  return out;
}

std::optional<std::string> window_meeting_label(const json::Value& data) {
  std::string app = ascii_lower(data_text(data, "app"));
  std::string title = ascii_lower(data_text(data, "title"));
  if (contains(app, "zoom") || contains(title, "zoom meeting")) return "Zoom";
  if (contains(app, "teams")) return "Microsoft Teams";
  if (contains(app, "webex")) return "Webex";
  if (contains(app, "facetime")) return "FaceTime";
  if (contains(app, "slack") && contains(title, "huddle")) return "Slack huddle";
  if (starts_with(title, "meet - ") || contains(title, "google meet") || contains(title, kMeetHost))
    return "Google Meet";
  return std::nullopt;
}

std::optional<std::string> web_meeting_label(const json::Value& data) {
  std::string url = ascii_lower(data_text(data, "url"));
  std::string title = ascii_lower(data_text(data, "title"));
  std::string_view rest = url;
  if (starts_with(rest, "https://")) rest.remove_prefix(8);
  else if (starts_with(rest, "http://")) rest.remove_prefix(7);
  std::size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  path = path.substr(0, path.find_first_of("?#"));
  if (host == kMeetHost && !path.empty() && path != "landing") return "Google Meet";
  if ((host == kZoomHost || ends_with(host, std::string(".") + std::string(kZoomHost))) &&
      (starts_with(path, "wc/") || starts_with(path, "j/")))
    return "Zoom";
  if ((host == kTeamsLiveHost || host == kTeamsBusinessHost) && (contains(title, "meeting") || contains(title, "call")))
    return "Microsoft Teams";
  return std::nullopt;
}

// The site a web event's address counts for, or none.
std::optional<std::string> site_of(std::string_view raw_url) {
  std::string_view trimmed = trim_whitespace(raw_url);
  if (trimmed.empty()) return std::nullopt;
  std::string url = ascii_lower(trimmed);
  std::string_view rest = url;
  if (starts_with(rest, "https://")) rest.remove_prefix(8);
  else if (starts_with(rest, "http://")) rest.remove_prefix(7);
  else return std::nullopt;
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  host = host.substr(0, host.find(':'));
  if (starts_with(host, "www.")) host.remove_prefix(4);
  if (host.empty() || (!contains(host, ".") && host != kLoopbackName)) return std::nullopt;
  return std::string(host);
}

void add_app_times(const std::vector<DesktopEvent>& window, bool has_afk, const std::vector<ActiveSpan>& active,
                   std::int64_t start_ms, std::int64_t end_ms, ActivityWatchSummary& out) {
  std::map<std::string, std::int64_t> totals;
  for (const DesktopEvent& e : window) {
    std::string_view app = trim_whitespace(data_text(e.data, "app"));
    if (app.empty()) continue;
    ActiveSpan span = clipped(e, start_ms, end_ms);
    std::int64_t ms = has_afk ? overlap(span, active) : length(span);
    if (ms == 0) continue;
    totals[app_display_name(app)] += ms;
  }
  out.apps = top_totals<records::AppUsage>(totals, kAppLimit, [](const std::string& name, std::int64_t ms) {
    return records::AppUsage{name, ms};
  });
}

void add_meetings(const std::vector<DesktopEvent>& window, const std::vector<DesktopEvent>& web,
                  std::int64_t start_ms, std::int64_t end_ms, ActivityWatchSummary& out) {
  std::vector<records::MeetingSpan> spans;
  auto add = [&](const DesktopEvent& e, std::optional<std::string> label) {
    if (!label) return;
    ActiveSpan s = clipped(e, start_ms, end_ms);
    if (s.start < s.end) spans.push_back({s.start, s.end, std::move(*label)});
  };
  for (const DesktopEvent& e : window) add(e, window_meeting_label(e.data));
  for (const DesktopEvent& e : web) add(e, web_meeting_label(e.data));
  std::stable_sort(spans.begin(), spans.end(), [](const records::MeetingSpan& a, const records::MeetingSpan& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<records::MeetingSpan> joined;
  for (auto& s : spans) {
    if (!joined.empty() && s.start <= saturating_add(joined.back().end, kMeetingGapMs)) {
      joined.back().end = std::max(joined.back().end, s.end);
    } else {
      joined.push_back(std::move(s));
    }
  }
  for (auto& m : joined) {
    if (m.end - m.start < kShortestMeetingMs) continue;
    out.meeting_ms += m.end - m.start;
    out.meetings.push_back(std::move(m));
  }
}

void add_sites(const std::vector<DesktopEvent>& window, const std::vector<DesktopEvent>& web, bool has_afk,
               const std::vector<ActiveSpan>& active, std::int64_t start_ms, std::int64_t end_ms,
               ActivityWatchSummary& out) {
  std::optional<std::vector<ActiveSpan>> site_spans;
  if (!window.empty()) {
    std::vector<ActiveSpan> browser;
    for (const DesktopEvent& e : window)
      if (records::is_browser_activity(e.data)) browser.push_back(clipped(e, start_ms, end_ms));
    site_spans = merge_time_spans(std::move(browser), 0);
    if (has_afk) site_spans = intersect(*site_spans, active);
  } else if (has_afk) {
    site_spans = active;
  }
  struct Site {
    std::int64_t ms = 0;
    std::map<std::string, std::int64_t> titles;
  };
  std::map<std::string, Site> sites;
  for (const DesktopEvent& e : web) {
    auto domain = site_of(data_text(e.data, "url"));
    if (!domain) continue;
    ActiveSpan span = clipped(e, start_ms, end_ms);
    std::int64_t ms = site_spans ? overlap(span, *site_spans) : length(span);
    if (ms == 0) continue;
    Site& site = sites[*domain];
    site.ms += ms;
    std::string_view title = trim_whitespace(data_text(e.data, "title"));
    if (!title.empty()) site.titles[first_chars(title, kTitleChars)] += ms;
  }
  std::map<std::string, std::int64_t> totals;
  for (const auto& [domain, site] : sites) totals[domain] = site.ms;
  out.sites = top_totals<records::WebsiteUsage>(totals, kSiteLimit, [&](const std::string& domain, std::int64_t ms) {
    return records::WebsiteUsage{
        domain, ms,
        top_totals<records::TitleUsage>(sites[domain].titles, kTitleLimit, [](const std::string& t, std::int64_t m) {
          return records::TitleUsage{t, m};
        })};
  });
}

ActivityWatchSummary unavailable(std::string error) {
  ActivityWatchSummary s;
  s.error = std::move(error);
  return s;
}

void report(const std::string& message) {
  std::string line = "orvex: activity: " + message + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string activitywatch_base_url() {
  auto folder = platform::app_data_folder();
  if (!folder) return kDefaultActivityWatchBase;
  auto settings = account_identity::read_json_file_value(*folder / "activitywatch.json");
  const json::Value* base = settings ? settings->find("baseUrl") : nullptr;
  if (!base || !base->is_string()) return kDefaultActivityWatchBase;
  std::string url(trim_whitespace(base->as_string()));
  while (!url.empty() && url.back() == '/') url.pop_back();
  std::string lower = ascii_lower(url);
  if (!starts_with(lower, "http://") && !starts_with(lower, "https://")) return kDefaultActivityWatchBase;
  return url;
}

std::vector<ActiveSpan> merge_time_spans(std::vector<ActiveSpan> spans, std::int64_t gap_ms) {
  std::erase_if(spans, [](const ActiveSpan& s) { return s.start >= s.end; });
  std::stable_sort(spans.begin(), spans.end(), [](const ActiveSpan& a, const ActiveSpan& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<ActiveSpan> out;
  for (const ActiveSpan& s : spans) {
    if (!out.empty() && s.start <= saturating_add(out.back().end, gap_ms)) {
      out.back().end = std::max(out.back().end, s.end);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

std::vector<ActiveSpan> collect_not_afk_spans(const std::vector<DesktopEvent>& afk, std::int64_t start_ms,
                                              std::int64_t end_ms) {
  std::vector<ActiveSpan> out;
  for (const DesktopEvent& e : afk) {
    const json::Value* status = e.data.find("status");
    if (status && status->is_string() && status->as_string() == "not-afk") out.push_back(clipped(e, start_ms, end_ms));
  }
  return out;
}

std::string app_display_name(std::string_view app) {
  std::string_view name = app;
  while (ends_with(name, ".exe")) name.remove_suffix(4);
  while (ends_with(name, ".app")) name.remove_suffix(4);
  if (name.empty() || contains(name, ".")) return std::string(name);
  if (!is_lower_first(utf8_code_point_at(name, 0).first)) return std::string(name);
  return unicode_capitalize(name);
}

std::optional<DesktopEvent> desktop_event_of(records::WireEvent&& wire) {
  auto start = parse_activity_timestamp(wire.timestamp);
  if (!start) return std::nullopt;
  double ms = std::round(std::max(wire.duration, 0.0) * 1000.0);
  std::int64_t duration = 0;
  if (std::isnan(ms)) duration = 0;
  else if (ms >= 9.2233720368547758e18) duration = std::numeric_limits<std::int64_t>::max();
  else duration = static_cast<std::int64_t>(ms);
  return DesktopEvent{std::move(wire.data), *start, saturating_add(*start, duration)};
}

ActivityWatchSummary summarize_desktop_events(const std::vector<DesktopEvent>& window,
                                              const std::vector<DesktopEvent>& afk,
                                              const std::vector<DesktopEvent>& web, std::int64_t start_ms,
                                              std::int64_t end_ms) {
  ActivityWatchSummary out;
  out.available = true;
  out.has_afk = !afk.empty();
  out.has_web = !web.empty();
  if (out.has_afk) {
    out.active_spans = merge_time_spans(collect_not_afk_spans(afk, start_ms, end_ms), 0);
  } else {
    std::vector<ActiveSpan> spans;
    for (const DesktopEvent& e : window) spans.push_back(clipped(e, start_ms, end_ms));
    out.active_spans = merge_time_spans(std::move(spans), kWindowGapMs);
  }
  for (const ActiveSpan& s : out.active_spans) out.active_ms += length(s);
  add_app_times(window, out.has_afk, out.active_spans, start_ms, end_ms, out);
  add_meetings(window, web, start_ms, end_ms, out);
  add_sites(window, web, out.has_afk, out.active_spans, start_ms, end_ms, out);
  return out;
}

ActivityWatchSummary desktop_activity_summary_at(const std::string& base_url, std::int64_t start_ms,
                                                 std::int64_t end_ms) {
  auto listed = http::get_ok(base_url + "/buckets/", kRequestTimeout, kReplyLimit);
  if (!listed) return unavailable(kActivityWatchNotRunning);
  if (auto bad = utf8_error_text(listed->body)) return unavailable("ActivityWatch sent an unreadable response: " + *bad);
  auto buckets = records::read_activitywatch_buckets(listed->body);
  if (!buckets) return unavailable(buckets.error());

  const std::string host = records::activitywatch_host_name();
  enum Kind { kWindow, kAfk, kWeb };
  constexpr std::pair<const char*, Kind> kKinds[] = {
      {"currentwindow", kWindow}, {"afkstatus", kAfk}, {"web.tab.current", kWeb}};
  std::vector<std::pair<std::string, Kind>> chosen;
  for (const auto& [type, kind] : kKinds)
    for (std::string& id : records::activitywatch_buckets_of_type(*buckets, type, host))
      chosen.emplace_back(std::move(id), kind);
  if (chosen.empty()) return unavailable(kActivityWatchNoWatchers);

  std::vector<DesktopEvent> events[3];
  for (const auto& [id, kind] : chosen) {
    auto reply = http::get_ok(base_url + records::activitywatch_events_path(id, start_ms, end_ms), kRequestTimeout,
                              kReplyLimit);
    if (!reply) {
      report("ActivityWatch bucket " + id + " failed: " + reply.error());
      continue;
    }
    if (!is_valid_utf8(reply->body)) continue;
    for (records::WireEvent& wire : records::read_activitywatch_events(reply->body))
      if (auto e = desktop_event_of(std::move(wire))) events[kind].push_back(std::move(*e));
  }
  return summarize_desktop_events(events[kWindow], events[kAfk], events[kWeb], start_ms, end_ms);
}

ActivityWatchSummary desktop_activity_summary(std::int64_t start_ms, std::int64_t end_ms) {
  return desktop_activity_summary_at(activitywatch_base_url(), start_ms, end_ms);
}

}  // namespace orvex::activity
