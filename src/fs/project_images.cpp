/*
 * Reads image bytes for documents and chats from a project folder, refusing a path whose canonical
 * form lies elsewhere. Document images arrive as a path relative to the root and go through
 * read_image_within_root. Chat images arrive as an absolute path and must first pass
 * resolve_project_image_path, which canonical_project_image also uses to report the paths without
 * reading. Both readers share read_up_to, whose result may be one byte over the limit, so a caller
 * has to compare the size before using the bytes.
 */
#include "fs/project_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"
#include "platform/unique_fd.h"

namespace orvex::fs {

namespace stdfs = std::filesystem;

namespace {

// The sizes in these texts are written by hand, so a change to kDocumentImageLimit or
// kChatImageLimit in the header needs the matching text changed too.
constexpr const char* kDocumentTooLarge = "Image is too large to show (maximum 20 MB).";
constexpr const char* kChatTooLarge = "Image is too large to preview (maximum 25 MB).";
constexpr const char* kChatOutside = "Project image must be inside the current project.";

// Whether a relative path keeps to plain names and ".": no root, no drive
// or share prefix, no ".." anywhere.
bool stays_inside(const std::string& relative) {
  if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) return false;
  // A letter followed by a colon counts as a drive, so a plain file name such as "a:b.png" is
  // refused as well.
  if (relative.size() >= 2 && relative[1] == ':' &&
      ((relative[0] >= 'a' && relative[0] <= 'z') || (relative[0] >= 'A' && relative[0] <= 'Z')))
    return false;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final component is tested like the
  // others. For "a/../b" the separator at index 4 closes the component that starts at 2, which is
  // ".." and fails; "a..b" and "..." pass.
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && relative[i] != '/' && relative[i] != '\\') continue;
    if (relative.compare(start, i - start, "..") == 0 && i - start == 2) return false;
    start = i + 1;
  }
  return true;
}

// The folder itself does not count as inside, so a path that resolves to the project folder gets
// the containment error.
bool strictly_inside(const stdfs::path& path, const stdfs::path& folder) {
  return path != folder && path_starts_with(path, folder);
}

// At most `limit` + 1 bytes of the open file; "{path}: {error}" on failure.
Result<std::string> read_up_to(int fd, const stdfs::path& path, std::uint64_t limit, std::uint64_t size_hint) {
  // The extra byte lets a file of exactly `size_hint` bytes reach its end without growing the
  // buffer: one byte stays free, and the next read returns 0.
  std::string bytes(static_cast<std::size_t>(std::min(size_hint, limit) + 1), '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) {
      // A full buffer longer than `limit` already proves the file too large, so the rest is left
      // unread and the caller sees `limit` + 1 bytes.
      if (size > limit) break;
      // Doubling is capped at `limit` + 1: a hint of 65536 starts with 65537 bytes, then 131074,
      // and for chat images ends at 26214401 at most.
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() * 2, limit + 1)));
    }
    ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n > 0) {
      size += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(path_io_error_text(path.string(), errno));
    break;
  }
  bytes.resize(size);
  return bytes;
}

// The prefix is joined to the error as it stands, so callers supply their own ": ".
Result<stdfs::path> canonical_or(const stdfs::path& path, const std::string& prefix) {
  auto out = canonical_path(path);
  if (!out.ok()) return make_error(prefix + out.error());
  return out;
}

}  // namespace

Result<std::string> read_image_within_root(const std::string& root, const std::string& relative) {
  // This check looks at the text alone and runs before the disk is touched; links are dealt with
  // by the canonical comparison further down.
  if (!stays_inside(relative)) return make_error("Image path must stay inside the project");
  stdfs::path canonical_root = TRY(canonical_or(root, root + ": "));
  // Appending an empty path would add a trailing separator, so an empty `relative` uses the root
  // itself, which then fails as "Not a file".
  stdfs::path joined = relative.empty() ? canonical_root : canonical_root / relative;
  stdfs::path image = TRY(canonical_or(joined, joined.string() + ": "));
  // A link below the root can still lead elsewhere, which only the resolved path shows.
  if (!path_starts_with(image, canonical_root)) return make_error("Image is outside the project");
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
  // keeps a terminal from becoming the controlling one; the S_ISREG test then turns both away.
  platform::UniqueFd fd(::open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return make_error(path_io_error_text(image.string(), errno));
  struct stat st {};
  // Type and size are taken from the open descriptor, so they describe the same file that is read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return make_error(path_io_error_text(image.string(), errno));
  if (!S_ISREG(st.st_mode)) return make_error("Not a file");
  if (static_cast<std::uint64_t>(st.st_size) > kDocumentImageLimit) return make_error(kDocumentTooLarge);
  std::string bytes = TRY(read_up_to(fd.get(), image, kDocumentImageLimit, static_cast<std::uint64_t>(st.st_size)));
  // The file may have grown since fstat, so the number of bytes actually read is checked too.
  if (bytes.size() > kDocumentImageLimit) return make_error(kDocumentTooLarge);
  return bytes;
}

// Tests what the strings alone can tell first, then resolves the folder, and the image last, so
// the message names the earliest problem. Both returned paths are canonical, which the later
// containment check in read_resolved_project_image relies on.
Result<ResolvedProjectImage> resolve_project_image_path(const std::string& path, const std::string& folder) {
  std::string trimmed(trim_whitespace(folder));
  if (trimmed.empty()) return make_error("Project folder is required for a local image.");
  if (folder.starts_with("remote://") || path.starts_with("remote://"))
    return make_error("Remote project images are not supported.");
  stdfs::path image(expand_home_path(path));
  // A relative path would otherwise be resolved against the process's working directory instead of
  // the project.
  if (!image.is_absolute()) return make_error("Project image path must already be resolved.");
  stdfs::path canonical_folder = TRY(canonical_or(expand_home_path(trimmed), "Could not resolve project folder: "));
  struct stat st {};
  if (::stat(canonical_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return make_error("Project folder is not a directory.");
  stdfs::path canonical_image = TRY(canonical_or(image, "Could not resolve project image: "));
  if (!strictly_inside(canonical_image, canonical_folder)) return make_error(kChatOutside);
  if (::stat(canonical_image.c_str(), &st) != 0) return make_error(io_error_string(errno));
  if (!S_ISREG(st.st_mode)) return make_error("Project image is not a file.");
  if (static_cast<std::uint64_t>(st.st_size) > kChatImageLimit) return make_error(kChatTooLarge);
  return ResolvedProjectImage{canonical_folder, canonical_image};
}

Result<std::string> read_resolved_project_image(const std::string& path, const std::string& folder) {
  ResolvedProjectImage resolved = TRY(resolve_project_image_path(path, folder));
  platform::UniqueFd fd(::open(resolved.image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return make_error(path_io_error_text(resolved.image.string(), errno));
  // The resolved paths carry no size, so reading starts from a 64 KiB guess and the buffer grows
  // as needed.
  std::string bytes = TRY(read_up_to(fd.get(), resolved.image, kChatImageLimit, 64 * 1024));
  if (bytes.size() > kChatImageLimit) return make_error(kChatTooLarge);
  // A link changed between the check and the read must not hand out a file
  // from outside the project.
  stdfs::path again = TRY(canonical_path(resolved.image));
  if (!strictly_inside(again, resolved.folder)) return make_error(kChatOutside);
  return bytes;
}

Result<records::ProjectImagePath> canonical_project_image(const std::string& path, const std::string& folder) {
  ResolvedProjectImage resolved = TRY(resolve_project_image_path(path, folder));
  return records::ProjectImagePath{path_to_slash_string(resolved.folder.string()),
                                   path_to_slash_string(resolved.image.string())};
}

namespace {

using commands::arg;

// The root comes first here, while the two chat commands take the path first. Both arguments are
// strings, so swapping them would still compile.
ORVEX_COMMAND(read_project_image, commands::blocking, params(arg<std::string>("root"), arg<std::string>("path")),
              [](std::string root, std::string path) -> Result<commands::Bytes> {
                return commands::Bytes{TRY(read_image_within_root(root, path))};
              });

ORVEX_COMMAND(read_project_image_file, commands::blocking, params(arg<std::string>("path"), arg<std::string>("cwd")),
              [](std::string path, std::string cwd) -> Result<commands::Bytes> {
                return commands::Bytes{TRY(read_resolved_project_image(path, cwd))};
              });

ORVEX_COMMAND(canonicalize_project_image_path, commands::blocking,
              params(arg<std::string>("path"), arg<std::string>("cwd")),
              [](std::string path, std::string cwd) { return canonical_project_image(path, cwd); });

}  // namespace

}  // namespace orvex::fs
