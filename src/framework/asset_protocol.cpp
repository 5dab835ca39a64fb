#include "framework/asset_protocol.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/percent_encode.h"

namespace orvex::framework {

namespace {

// A bounded range is read into memory; larger asks get this much, which
// media players handle by asking again from where the answer ended.
constexpr std::int64_t kMaxRangeBytes = 8 * 1024 * 1024;

std::optional<std::string> real_path(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool is_below(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

UriSchemeResponse plain(int status, std::string text) {
  UriSchemeResponse r;
  r.status = status;
  r.body = std::move(text);
  return r;
}

std::string mime_type_of(const std::string& path) {
  gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  std::string out = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return out;
}

struct ByteRange {
  std::int64_t first;
  std::int64_t last;  // inclusive
};

// The first range of a "bytes=" header, clamped to the file; nullopt when
// the header is absent or not understood (the whole file is sent), and a
// range with first > last when it cannot be satisfied.
std::optional<ByteRange> parse_range(std::string_view header, std::int64_t size) {
  constexpr std::string_view prefix = "bytes=";
  if (header.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view spec = header.substr(prefix.size());
  if (std::size_t comma = spec.find(','); comma != std::string_view::npos) spec = spec.substr(0, comma);
  while (!spec.empty() && spec.front() == ' ') spec.remove_prefix(1);
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view s) -> std::optional<std::int64_t> {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  if (a.empty()) {  // the last n bytes
    auto n = number(b);
    if (!n) return std::nullopt;
    if (*n == 0 || size == 0) return ByteRange{1, 0};
    return ByteRange{size - std::min(*n, size), size - 1};
  }
  auto first = number(a);
  if (!first) return std::nullopt;
  std::int64_t last = size - 1;
  if (!b.empty()) {
    auto l = number(b);
    if (!l || *l < *first) return std::nullopt;
    last = std::min(*l, size - 1);
  }
  if (*first >= size) return ByteRange{1, 0};
  return ByteRange{*first, last};
}

}  // namespace

Result<std::string> AssetScope::allow_file(const std::filesystem::path& path) {
  std::optional<std::string> real = real_path(path.string());
  if (!real) return make_error(std::strerror(errno));
  std::lock_guard lock(mutex_);
  files_.insert(*real);
  return *real;
}

bool AssetScope::contains(std::string_view real) const {
  for (const auto& folder : folders_)
    if (std::optional<std::string> root = real_path(folder.string()); root && is_below(real, *root)) return true;
  std::lock_guard lock(mutex_);
  return files_.find(real) != files_.end();
}

std::string asset_address(std::string_view path) {
  return std::string(kAssetScheme) + "://localhost/" + percent_encode(path, "-_.!~*'()");
}

UriSchemeResponse serve_asset_request(const AssetScope& scope, const UriSchemeRequest& request) {
  std::string_view p = request.path;
  if (std::size_t q = p.find('?'); q != std::string_view::npos) p = p.substr(0, q);
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  std::string path = percent_decode(p);
  if (path.empty() || path.find('\0') != std::string::npos) return plain(400, "invalid asset address");
  if (path.front() != '/') path.insert(path.begin(), '/');

  std::optional<std::string> real = real_path(path);
  if (!real) return plain(404, "not found");
  if (!scope.contains(*real)) return plain(403, "forbidden path: " + path);

  // The resolved path holds no symlink; refusing one on opening, and
  // comparing what was opened with what was checked, keeps a swap between
  // the check and the opening from reaching another file.
  auto fd = std::make_shared<platform::UniqueFd>(
      ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd->valid()) return plain(errno == ENOENT ? 404 : 403, std::strerror(errno));
  struct stat st {};
  if (fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return plain(403, "not a file: " + path);
  // A second name may lie outside the scope: a hard link planted inside it
  // would reach that file as a symbolic link cannot.
  if (st.st_nlink != 1) return plain(403, "forbidden path: " + path);
  char opened[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd->get());
  ssize_t n = readlink(link.c_str(), opened, sizeof opened);
  if (n <= 0 || std::string_view(opened, static_cast<std::size_t>(n)) != *real)
    return plain(403, "forbidden path: " + path);

  const std::int64_t size = st.st_size;
  UriSchemeResponse r;
  r.content_type = mime_type_of(*real);
  r.headers.emplace_back("Accept-Ranges", "bytes");
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));
  std::optional<ByteRange> range = parse_range(request.header("Range"), size);
  if (!range) {
    r.file = std::move(fd);
    r.file_length = size;
    return r;
  }
  if (range->first > range->last) {
    UriSchemeResponse refused = plain(416, "range not satisfiable");
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  r.status = 206;
  if (range->last == size - 1) {
    // Open to the end: streamed from the file like a whole one.
    if (lseek(fd->get(), range->first, SEEK_SET) != range->first) return plain(500, std::strerror(errno));
    r.file = std::move(fd);
    r.file_length = size - range->first;
  } else {
    range->last = std::min(range->last, range->first + kMaxRangeBytes - 1);
    r.body.resize(static_cast<std::size_t>(range->last - range->first + 1));
    std::size_t got = 0;
    while (got < r.body.size()) {
      ssize_t k = pread(fd->get(), r.body.data() + got, r.body.size() - got, range->first + static_cast<off_t>(got));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      got += static_cast<std::size_t>(k);
    }
    r.body.resize(got);
    range->last = range->first + static_cast<std::int64_t>(got) - 1;
  }
  r.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                              std::to_string(range->last) + "/" + std::to_string(size));
  return r;
}

}  // namespace orvex::framework
