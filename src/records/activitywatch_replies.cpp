/*
 * Decodes ActivityWatch's bucket list, narrows it to bucket ids by type and host, builds the
 * events path for an id and decodes the events that come back. The functions share no state; the
 * ids from the filter are what the path builder takes. A bucket list that does not read is an
 * error, whereas an event list that does not read comes out empty.
 */
#include "records/activitywatch_replies.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/percent_encode.h"
#include "common/utf8.h"
#include "json/codec.h"

namespace orvex::records {

Result<std::map<std::string, BucketInfo>> read_activitywatch_buckets(std::string_view body) {
  auto buckets = json::from_json<std::map<std::string, BucketInfo>>(body);
  if (!buckets.ok()) return make_error(std::string(kActivityWatchUnexpected) + buckets.error());
  return std::move(buckets).value();
}

std::vector<WireEvent> read_activitywatch_events(std::string_view body) {
  auto events = json::from_json<std::vector<WireEvent>>(body);
  if (!events.ok()) return {};
  return std::move(events).value();
}

std::string utc_millis_text(std::int64_t unix_ms) {
  std::int64_t seconds = unix_ms / 1000;
  std::int64_t millis = unix_ms % 1000;
  // Division truncates toward zero, so a time before 1970 can leave a negative remainder;
  // borrowing a second keeps the milliseconds in 0 to 999. For -1 ms, seconds 0 and millis -1
  // become -1 and 999: 1969-12-31T23:59:59.999Z.
  if (millis < 0) millis += 1000, seconds -= 1;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
  return buf;
}

std::string activitywatch_events_path(std::string_view bucket_id, std::int64_t start_ms, std::int64_t end_ms) {
  return "/buckets/" + percent_encode(bucket_id, "-._~") + "/events?start=" + utc_millis_text(start_ms) +
         "&end=" + utc_millis_text(end_ms) + "&limit=-1";
}

std::string activitywatch_host_name() {
  // An empty `COMPUTERNAME` counts as unset.
  if (const char* name = std::getenv("COMPUTERNAME"); name && *name) return name;
  // The zeroed buffer and the spare last byte keep the name terminated even when it is cut short.
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::vector<std::string> activitywatch_buckets_of_type(const std::map<std::string, BucketInfo>& buckets,
                                                       std::string_view type, std::string_view host) {
  std::vector<std::string> all;
  std::vector<std::string> on_host;
  std::string wanted_host = ascii_lower(host);
  for (const auto& [id, info] : buckets) {
    if (info.type != type) continue;
    all.push_back(id);
    // Without the test for an empty host, buckets with an empty hostname would match it and push
    // the other buckets of the type out.
    if (!host.empty() && ascii_lower(info.hostname) == wanted_host) on_host.push_back(id);
  }
  return on_host.empty() ? all : on_host;
}

}  // namespace orvex::records
