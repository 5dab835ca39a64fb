/*
 * Copies images into a folder per id, turns the references kept in markdown back into file paths,
 * and removes folders no longer needed. A copy checks the source's type and size first, then opens
 * it and checks again on the open descriptor before writing under a new cleaned name. The
 * reference it returns has the form the resolver accepts. Ids pass the store's id check before
 * they become part of a path, and a folder may only go when neither a task nor a note holds its
 * id.
 */
#include "notes/note_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <system_error>
#include <vector>

#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "platform/unique_fd.h"
#include "session_store/session_store.h"

namespace orvex::notes {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInvalidImagePath = "Invalid note image path";
constexpr const char* kWrongImageType = "Image must be a PNG, JPG, GIF, WebP, or SVG file.";
constexpr std::size_t kStemMaxChars = 80;

std::error_code errno_code(int code) { return std::error_code(code, std::system_category()); }

// The comparison is exact, so the extension must already be in lower case.
bool is_image_extension(std::string_view ext) {
  for (std::string_view accepted : {"png", "jpg", "jpeg", "gif", "webp", "svg"})
    if (ext == accepted) return true;
  return false;
}

bool is_asset_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// A file name split at its last '.'; a name whose only '.' leads has no
// extension.
struct NameParts {
  // Both views point into the name that was split, which must outlive them.
  std::string_view stem;
  std::optional<std::string_view> extension;
};
// "a.tar.gz" gives "a.tar" and "gz". ".png" has no extension and "a." an empty one, so the copy
// refuses both.
NameParts split_name(std::string_view name) {
  if (name == "..") return {name, std::nullopt};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Each character outside letters, digits, '_' and '-' becomes one '-', however many bytes it has,
// and dashes at both ends are dropped. "My Photo (1)" becomes "My-Photo--1". A stem that is empty,
// invalid UTF-8 or nothing but dashes becomes "image".
std::string cleaned_stem(std::string_view stem) {
  std::string cut = is_valid_utf8(stem) && !stem.empty() ? first_chars(stem, kStemMaxChars) : std::string("image");
  std::string out;
  for (size_t i = 0; i < cut.size();) {
    // A step of at least one byte keeps the loop moving.
    size_t len = std::max<size_t>(1, utf8_sequence_length(cut, i));
    char c = cut[i];
    bool keep = len == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-');
    out += keep ? c : '-';
    i += len;
  }
  size_t begin = out.find_first_not_of('-');
  if (begin == std::string::npos) return "image";
  return out.substr(begin, out.find_last_not_of('-') - begin + 1);
}

std::uint64_t unix_now_ns() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

// Copies the opened source to a new file at `dest`, at most 20 MiB of it; a
// failed copy removes what it wrote.
Status copy_contents(int source_fd, const fs::path& dest) {
  // O_NOFOLLOW makes the open fail when a symbolic link already has this name, instead of writing
  // through it.
  platform::UniqueFd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!out) return make_error(path_error_text(dest.string(), errno_code(errno)));
  std::vector<char> buffer(1 << 16);
  std::uint64_t copied = 0;
  Status status;
  while (status.ok()) {
    ssize_t n = ::read(source_fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = make_error(path_error_text(dest.string(), errno_code(errno)));
      break;
    }
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    // The total is tested before the chunk is written, so the new file never exceeds the limit.
    // Exactly 20971520 bytes still pass.
    if (copied > kImageMaxBytes) {  // the source grew after it was measured
      status = make_error("Image is too large (maximum 20 MB).");
      break;
    }
    // A write may take only part of the chunk: after 40000 of 65536 bytes the next one starts at
    // 40000. The break on failure leaves only this loop, and the status then ends the outer one.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        status = make_error(path_error_text(dest.string(), errno_code(errno)));
        break;
      }
      done += w;
    }
  }
  // Some write errors show up only at close, so its result decides whether the copy succeeded. The
  // release keeps the descriptor from being closed a second time.
  if (status.ok() && ::close(out.release()) != 0) status = make_error(path_error_text(dest.string(), errno_code(errno)));
  if (!status.ok()) {
    // A separate error code leaves the first failure as the one reported.
    std::error_code ignored;
    fs::remove(dest, ignored);
  }
  return status;
}

}  // namespace

Result<fs::path> notes_asset_folder(const fs::path& app_data_dir, std::string_view id) {
  TRY_STATUS(session_store::check_store_id(id, "note"));
  return app_data_dir / kAssetsFolderName / std::string(id);
}

Result<NoteImageRef> notes_copy_image(const fs::path& app_data_dir, std::string_view note_id,
                                      const std::string& source_path) {
  const fs::path source = expand_home_path(source_path);
  struct stat meta {};
  // stat follows links, so a link to a regular file is accepted.
  if (::stat(source.c_str(), &meta) != 0) return make_error(path_error_text(source.string(), errno_code(errno)));
  if (!S_ISREG(meta.st_mode)) return make_error("Not a file");
  if (static_cast<std::uint64_t>(meta.st_size) > kImageMaxBytes) return make_error("Image is too large (maximum 20 MB).");

  const std::string file_name = source.filename().string();
  const NameParts parts = split_name(file_name);
  if (!parts.extension || !is_valid_utf8(*parts.extension)) return make_error(kWrongImageType);
  const std::string extension = ascii_lower(*parts.extension);
  if (!is_image_extension(extension)) return make_error(kWrongImageType);

  NoteImageRef ref;
  ref.name = !file_name.empty() && is_valid_utf8(file_name) ? file_name : "image";
  const std::string file = cleaned_stem(parts.stem) + "." + extension;

  // The folder is created only after the name, type and size have passed, so a source refused by
  // those checks leaves no empty folder behind.
  const fs::path folder = TRY(notes_asset_folder(app_data_dir, note_id));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error(ec.message());

  // The file measured above is the one copied: opened once, checked again.
  platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) return make_error(path_error_text(source.string(), errno_code(errno)));
  struct stat opened {};
  // The path may name another file by now, so the checks are repeated on the descriptor that is
  // read. O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place.
  if (::fstat(in.get(), &opened) != 0) return make_error(path_error_text(source.string(), errno_code(errno)));
  if (!S_ISREG(opened.st_mode)) return make_error("Not a file");
  if (static_cast<std::uint64_t>(opened.st_size) > kImageMaxBytes) {
    return make_error("Image is too large (maximum 20 MB).");
  }

  // The time in front separates copies of one image made at different moments: "cat pic.PNG"
  // copied at 1700 ns is stored as "1700-cat-pic.png". These characters all pass
  // is_asset_name_char, so the reference can be resolved later.
  const std::string stored = std::to_string(unix_now_ns()) + "-" + file;
  TRY_STATUS(copy_contents(in.get(), folder / stored));
  ref.markdown_path = std::string("/") + kAssetsFolderName + "/" + std::string(note_id) + "/" + stored;
  return ref;
}

Result<std::string> notes_resolve_image_path(const fs::path& app_data_dir, std::string_view asset) {
  if (asset.empty() || asset.front() != '/') return make_error(kInvalidImagePath);
  const std::string_view rest = asset.substr(1);
  // A second leading separator would make the rest a root.
  if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) return make_error(kInvalidImagePath);
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The index runs one past the end so that the last part is closed like the others.
  // "/note-assets/n1/a.png" gives "note-assets", "n1" and "a.png". Empty parts, as from a doubled
  // slash, are skipped.
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != '/' && rest[i] != '\\') continue;
    const size_t part_start = start;
    std::string_view part = rest.substr(start, i - start);
    start = i + 1;
    if (part.empty()) continue;
    if (part == ".") {
      // "/./note-assets/n1/a.png" is refused, while a "." further in is skipped.
      if (part_start == 0) return make_error(kInvalidImagePath);  // a leading "." is no plain name
      continue;
    }
    if (part == ".." || !is_valid_utf8(part)) return make_error(kInvalidImagePath);
    parts.push_back(part);
  }
  if (parts.size() != 3 || parts[0] != kAssetsFolderName) return make_error(kInvalidImagePath);
  TRY_STATUS(session_store::check_store_id(parts[1], "note"));
  for (char c : parts[2])
    if (!is_asset_name_char(c)) return make_error(kInvalidImagePath);

  // Backslashes separate in references; on this system they are file-name
  // characters, so the path is built with slashes in their place.
  std::string relative(rest);
  for (char& c : relative)
    if (c == '\\') c = '/';
  const fs::path full = app_data_dir / relative;
  std::error_code ec;
  // symlink_status does not follow a link at the end of the path, so a link stored there counts as
  // not found.
  if (!fs::is_regular_file(fs::symlink_status(full, ec))) return make_error("Note image was not found");
  return utf8_lossy(full.string());
}

Status notes_remove_asset_folder(const fs::path& app_data_dir, std::string_view id) {
  const fs::path folder = TRY(notes_asset_folder(app_data_dir, id));
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return make_error(ec.message());
  return ok_status();
}

Result<bool> asset_id_in_use(sqlite::Connection& conn, std::string_view id) {
  // Tasks and notes share the asset folders, so both tables are asked, with the one bound id
  // serving both.
  auto stmt = TRY(conn.prepare(
      "SELECT EXISTS (SELECT 1 FROM tasks WHERE id = ?1) OR EXISTS (SELECT 1 FROM notes WHERE id = ?1)"));
  TRY_STATUS(stmt.bind(1, id));
  TRY(stmt.step());
  return stmt.raw_integer(0) != 0;
}

void remove_unused_asset_folder(const fs::path& app_data_dir, std::string_view id, bool in_use) {
  // With an empty data folder the path would be relative, and the removal would act below the
  // working directory.
  if (in_use || app_data_dir.empty()) return;
  Status removed = notes_remove_asset_folder(app_data_dir, id);
  if (!removed.ok()) std::cerr << "Image folder of " << id << " was not removed: " << removed.error() << std::endl;
}

}  // namespace orvex::notes
