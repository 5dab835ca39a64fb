// Reading ActivityWatch's replies (the bucket list and a bucket's events),
// the events path of a bucket and the host name its buckets are matched by.
// The HTTP exchange itself belongs to the activity log.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/activity_records.h"

namespace orvex::records {

inline constexpr std::string_view kActivityWatchUnexpected = "ActivityWatch sent an unexpected response: ";

// The bucket list by bucket id; a body that does not read fails with
// "ActivityWatch sent an unexpected response: " and the reader's message.
Result<std::map<std::string, BucketInfo>> read_activitywatch_buckets(std::string_view body);

// A bucket's events; a body that does not read gives no events.
std::vector<WireEvent> read_activitywatch_events(std::string_view body);

// "/buckets/{id}/events?start={start}&end={end}&limit=-1" below the API
// base, the id percent-encoded (letters, digits, "-", ".", "_", "~" kept)
// and both times in UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string activitywatch_events_path(std::string_view bucket_id, std::int64_t start_ms, std::int64_t end_ms);

// "YYYY-MM-DDTHH:MM:SS.mmmZ" of a Unix time in milliseconds.
std::string utc_millis_text(std::int64_t unix_ms);

// The host name buckets are matched by: `COMPUTERNAME` when set, else the
// system's host name.
std::string activitywatch_host_name();

// The ids of the buckets of `type` recorded on `host` (ASCII case ignored);
// every bucket of the type when none matches or `host` is empty.
std::vector<std::string> activitywatch_buckets_of_type(const std::map<std::string, BucketInfo>& buckets,
                                                       std::string_view type, std::string_view host);

}  // namespace orvex::records
