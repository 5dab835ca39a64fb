/*
 * Provides the steps for keeping a private copy of an image: check_image_source vets the source,
 * and store_image_copy copies it, runs the caller's prune step and renames the copy into place.
 * Stored files are found again by a key at the start of their name, which is_stored_name matches
 * and prune_stored_files deletes by.
 */
#include "fs/stored_images.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"
#include "platform/app_paths.h"

namespace orvex::fs {

namespace stdfs = std::filesystem;

std::string fnv1a64_hex(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // The bytes must be read as unsigned: a negative char would be sign-extended and alter the upper
  // bits of the hash. Empty input gives the start value, "cbf29ce484222325".
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// `guard` protects only the lookup, so saves under different keys do not wait for one another.
// Entries are never erased, which keeps the returned reference valid after `guard` is released.
std::mutex& lock_for(const std::string& key) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard lock(guard);
  auto& slot = locks[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace

Result<CheckedImage> check_image_source(const std::string& source, const ImageRules& rules) {
  CheckedImage image{expand_home_path(source), {}};
  std::error_code ec;
  const auto status = stdfs::status(image.path, ec);
  if (ec) return make_error(path_io_error_text(source, ec));
  if (!stdfs::is_regular_file(status)) return make_error("Not a file");
  const auto size = stdfs::file_size(image.path, ec);
  if (ec) return make_error(path_io_error_text(source, ec));
  if (size > rules.max_bytes) return make_error(rules.too_large);
  const std::string extension = image.path.extension().string();
  // A size below 2 covers both a missing extension and a name that ends in a bare dot.
  if (extension.size() < 2 || !is_valid_utf8(extension)) return make_error(rules.bad_type);
  image.extension = ascii_lower(extension.substr(1));
  // The comparison is exact, so the rules must list extensions in lower case without the dot. An
  // initializer_list does not own its elements, so its array must still exist here.
  for (std::string_view allowed : rules.extensions)
    if (image.extension == allowed) return image;
  return make_error(rules.bad_type);
}

bool is_stored_name(const stdfs::path& name, std::string_view key) {
  const std::string& text = name.native();
  if (!is_valid_utf8(text) || text.compare(0, key.size(), key) != 0) return false;
  // The dot test keeps keys apart that share a beginning: "ab" matches "ab" and "ab.png" but not
  // "abc.png".
  return text.size() == key.size() || text[key.size()] == '.';
}

Status prune_stored_files(const stdfs::path& folder, std::string_view key, bool missing_is_error) {
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec);
  if (ec) return make_error(io_error_string(ec));
  for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return make_error(io_error_string(ec));
    if (!is_stored_name(it->path().filename(), key)) continue;
    // remove gives false without an error when the file was already gone, the case
    // `missing_is_error` decides.
    if (!stdfs::remove(it->path(), ec) || ec) {
      if (ec) return make_error(io_error_string(ec));
      if (missing_is_error) return make_error(io_error_string(std::make_error_code(std::errc::no_such_file_or_directory)));
    }
  }
  // A failed increment can leave the iterator at its end, which stops the loop before the check
  // inside it runs.
  if (ec) return make_error(io_error_string(ec));
  return ok_status();
}

Result<std::string> store_image_copy(const stdfs::path& folder, const CheckedImage& image, const std::string& upload_name,
                                     const std::string& stored_name, const std::string& lock_key,
                                     const std::function<Status()>& prune) {
  // The lock is held while `prune` runs and is not recursive, so `prune` must not save under the
  // same folder and key.
  std::lock_guard lock(lock_for((folder / lock_key).string()));
  const stdfs::path upload = folder / upload_name;
  const stdfs::path stored = folder / stored_name;
  std::error_code ec;
  stdfs::copy_file(image.path, upload, stdfs::copy_options::overwrite_existing, ec);
  if (ec) return make_error(path_io_error_text(upload.string(), ec));
  // Pruning waits for a successful copy, so a failed one leaves the older files alone. It precedes
  // the rename because it could otherwise delete the new file, whose name may match the key.
  TRY_STATUS(prune());
  stdfs::rename(upload, stored, ec);
  if (ec) return make_error(path_io_error_text(stored.string(), ec));
  return utf8_lossy(stored.native());
}

Result<stdfs::path> app_data_subfolder(const std::string& name) {
  stdfs::path folder = TRY(platform::app_data_folder()) / name;
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return make_error(io_error_string(ec));
  return folder;
}

}  // namespace orvex::fs
