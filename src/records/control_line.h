// Reading one request of the local control endpoint: the line from the
// connection, bounded before it is read as a record, and the checks that
// come before the token and namespace are looked at.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/control_records.h"

namespace orvex::records {

inline constexpr std::size_t kMaxControlLine = 256 * 1024;
inline constexpr std::size_t kMaxControlRequestId = 128;

inline constexpr std::string_view kRequestTooLarge = "Request exceeds 256 KiB";
inline constexpr std::string_view kInvalidControlRequest = "Invalid control request";
inline constexpr std::string_view kInvalidInputOrRequestId = "Invalid input or request ID";

// Reads from `fd` up to and including the first line feed (or the end of the
// stream). More than 256 KiB without a line end fails with "Request exceeds
// 256 KiB"; a read failure with the system's message. With a deadline, the
// whole line must arrive by then, however the sender paces it; past it the
// read fails as a timed-out socket read does.
Result<std::string> read_control_line(int fd,
                                      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// The line read as a request: "Invalid control request" when it does not
// read, "Invalid input or request ID" when `input` is not an object or
// `requestId` is empty or longer than 128 bytes.
Result<control::Request> accept_control_request(std::string_view line);

}  // namespace orvex::records
