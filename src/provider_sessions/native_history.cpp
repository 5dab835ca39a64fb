/*
 * Turns a source key into one window of transcript text. check_conversation_source takes the key
 * apart and accepts it only for the given provider and account folder; read_history_window then
 * finds the transcript below that folder and reads the bytes that end at a requested offset, cut
 * at the front to a line start. The history command runs both steps in that order on the blocking
 * pool, while the validating command runs only the check and returns the native id. A window's
 * start is a byte position in the file, not in the returned text.
 */
#include "provider_sessions/native_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "background_work/background_work.h"
#include "commands/command.h"
#include "common/utf8.h"
#include "provider_sessions/account_home.h"
#include "provider_sessions/conversation_walker.h"
#include "provider_sessions/native_listing.h"
#include "provider_sessions/provider_sessions_schema.h"

namespace orvex::provider_sessions {

namespace fs = std::filesystem;

namespace {

// A path's components with "/" as the only separator; empty and "." parts
// dropped, a leading "/" kept as the first part.
std::vector<std::string_view> path_parts(std::string_view path) {
  // "/a/./b/" gives "/", "a" and "b"; a ".." stays as an ordinary part. The parts are views, so
  // the path must outlive them.
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) parts.push_back("/");
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = slash + 1;
  }
  return parts;
}

// Only ASCII letters, digits, "-" and "_" pass, so an accepted id holds neither a separator nor a
// dot when it goes into the file lookup.
bool is_native_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string system_error_text(int error) { return std::strerror(error); }

// Closes a file descriptor on every path.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<CheckedSource> check_conversation_source(const std::string& key, records::Provider provider,
                                                const std::optional<std::string>& account_id) {
  SourceKey source = TRY(parse_source_key(key));
  const fs::path home = TRY(provider_account_home(provider, account_id.value_or(kDefaultAccount)));
  // The listing puts the same canonical form of the folder into its keys, so an account folder
  // reached through a link still matches them.
  fs::path folder = canonical_or_given(home);
  if (source.provider != provider || path_parts(source.source_root) != path_parts(folder.string()))
    return make_error(kOtherProfile);
  return CheckedSource{std::move(folder), std::move(source.native_id)};
}

Result<records::HistoryWindow> read_history_window(const fs::path& folder, records::Provider provider,
                                                   const std::string& native_id, std::optional<std::uint64_t> end) {
  if (!is_native_id(native_id)) return make_error(kInvalidNativeId);
  std::vector<fs::path> candidates;
  // Codex transcripts are looked for in two folders; the live one comes first and wins when both
  // hold the id.
  if (provider == records::Provider::codex) candidates = {folder / "sessions", folder / "archived_sessions"};
  else candidates = {folder / "projects"};
  std::optional<fs::path> file;
  for (const fs::path& candidate : candidates) {
    if ((file = find_native_transcript(provider, candidate, native_id))) break;
  }
  if (!file) return make_error(kNoTranscript);
  const std::string path_text = utf8_lossy(file->string());
  const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(path_text + ": " + system_error_text(errno));
  FileCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return make_error(system_error_text(errno));
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // An `end` beyond the file is cut to its size. With 10,000,000 bytes and no `end`, the window
  // runs from 3,708,544 to 10,000,000.
  const std::uint64_t window_end = end && *end < size ? *end : size;
  const std::uint64_t window_start = window_end > kHistoryWindowBytes ? window_end - kHistoryWindowBytes : 0;
  std::string bytes(static_cast<std::size_t>(window_end - window_start), '\0');
  std::size_t got = 0;
  // pread may deliver less than asked, so the loop goes on from what it has; the offset is
  // explicit and the descriptor's own position plays no part.
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(window_start + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(path_text + ": " + system_error_text(errno));
    }
    // The file became shorter after fstat; an error is returned rather than a window padded with
    // zero bytes.
    if (n == 0) return make_error(path_text + ": failed to fill whole buffer");
    got += static_cast<std::size_t>(n);
  }
  records::HistoryWindow window;
  // True exactly when window_start is above 0. The first bytes may then be the rest of a line, so
  // everything through the first line feed is dropped.
  if (window_end > kHistoryWindowBytes) {
    const std::size_t nl = bytes.find('\n');
    if (nl == std::string::npos) {
      window.start = window_end;
      bytes.clear();
    } else {
      // Continuing the example, a line feed at index 99 moves the start from 3,708,544 to
      // 3,708,644.
      window.start = window_start + nl + 1;
      bytes.erase(0, nl + 1);
    }
  }
  // Replacing invalid bytes can change the text's length, which is why `start` was computed from
  // the raw bytes before this.
  window.text = is_valid_utf8(bytes) ? std::move(bytes) : utf8_lossy(bytes);
  window.has_earlier = window.start > 0;
  return window;
}

}  // namespace orvex::provider_sessions

namespace {
using namespace orvex::commands;
using orvex::records::Provider;
namespace ps = orvex::provider_sessions;

ORVEX_COMMAND(provider_sessions_validate_source, orvex::commands::sync,
              params(arg<std::string>("key"), arg<Provider>("provider"), arg<std::optional<std::string>>("accountId")),
              [](std::string key, Provider provider, std::optional<std::string> account) -> orvex::Result<std::string> {
                auto checked = TRY(ps::check_conversation_source(key, provider, account));
                return std::move(checked.native_id);
              });

// The file is read on the blocking pool; the command's task only waits.
asio::awaitable<orvex::Result<orvex::records::HistoryWindow>> history_window(std::string key, Provider provider,
                                                                              std::optional<std::string> account,
                                                                              std::optional<std::uint64_t> end) {
  // The closure owns its strings because it runs on a pool thread, apart from the coroutine's
  // parameters.
  auto work = [key = std::move(key), provider, account = std::move(account),
               end]() -> orvex::Result<orvex::records::HistoryWindow> {
    auto checked = TRY(ps::check_conversation_source(key, provider, account));
    return ps::read_history_window(checked.folder, provider, checked.native_id, end);
  };
  orvex::Result<orvex::records::HistoryWindow> window =
      co_await orvex::background_work::run_blocking_work(std::move(work));
  co_return window;
}

ORVEX_COMMAND(provider_sessions_history, async,
              params(arg<std::string>("key"), arg<Provider>("provider"), arg<std::optional<std::string>>("accountId"),
                     arg<std::optional<std::uint64_t>>("end")),
              [](std::string key, Provider provider, std::optional<std::string> account,
                 std::optional<std::uint64_t> end) {
                return history_window(std::move(key), provider, std::move(account), end);
              });

}  // namespace
