/*
 * Writes generated PNG images into one folder and deletes them again on request. Saving checks the
 * size, the base64 text and the PNG signature before it touches the disk, then writes a new file
 * and removes it if writing fails. Deleting resolves each path to its real location and compares
 * that with the real folder, so links and ".." are judged by where they lead. The commands at the
 * end supply the application-data folder.
 */
#include "artifacts/generated_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "commands/command.h"
#include "common/base64.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "fs/file_access.h"
#include "fs/file_helpers.h"
#include "platform/app_paths.h"
#include "platform/unique_fd.h"

namespace orvex::artifacts {

namespace fs = std::filesystem;

namespace {

// Base64 turns 3 bytes into 4 characters. The limit of 26214400 bytes needs 34952536 characters
// with padding, and this gives 34952537, so an image of exactly the limit passes. White space in
// the input counts too, as the test comes before it is removed.
constexpr std::size_t kBase64Limit = kGeneratedImageLimit * 4 / 3 + 4;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr const char* kTooLarge = "Generated image is too large (maximum 25 MB).";

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

Result<records::GeneratedImage> save_generated_image(const fs::path& app_data_dir, std::string_view data,
                                                     std::string_view name) {
  if (data.size() > kBase64Limit) return make_error(kTooLarge);
  std::string compact;
  compact.reserve(data.size());
  for (char c : data)
    if (!is_ascii_space(c)) compact.push_back(c);
  auto bytes = base64_decode(compact);
  if (!bytes.ok()) return make_error("Generated image data is not valid base64.");
  if (bytes->empty() || bytes->size() > kGeneratedImageLimit) return make_error(kTooLarge);
  // Compares only the leading signature; the rest of the image is not decoded.
  if (!std::string_view(*bytes).starts_with(kPngSignature)) return make_error("Generated image data is not a PNG image.");

  fs::path folder = app_data_dir / "generated-images";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error(orvex::fs::io_error_string(ec));
  fs::path target = folder / (new_uuid_v4() + "-" + orvex::fs::sanitize_file_name(name) + ".png");
  auto fail = [&](int error) { return make_error(orvex::fs::path_io_error_text(target.string(), error)); };
  // O_EXCL makes the open fail if the name exists, so no earlier image is overwritten, and the
  // unlinks below remove only a file made by this call.
  platform::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!out) return fail(errno);
  std::string_view left = *bytes;
  // write may take fewer bytes than offered, so the loop goes on with the rest; a call interrupted
  // by a signal is repeated.
  while (!left.empty()) {
    ssize_t n = ::write(out.get(), left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because unlink may change errno.
      int error = errno;
      ::unlink(target.c_str());
      return fail(error);
    }
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts. release() gives
  // up the descriptor, or the destructor would close it a second time.
  if (::close(out.release()) != 0) {
    int error = errno;
    ::unlink(target.c_str());
    return fail(error);
  }
  return records::GeneratedImage{utf8_lossy(target.string()), "image/png", bytes->size()};
}

Status delete_generated_image_files(const fs::path& app_data_dir, const std::vector<std::string>& paths) {
  // Made canonical so that it can be compared with the realpath results below.
  auto root = orvex::fs::canonical_path(app_data_dir / "generated-images");
  if (!root.ok()) return make_error("Generated image directory is unavailable: " + root.error());
  for (const auto& text : paths) {
    char* real = ::realpath(text.c_str(), nullptr);
    if (!real) {
      if (errno == ENOENT) continue;  // gone already (or a link whose target is)
      return make_error(orvex::fs::io_error_string(errno));
    }
    const fs::path resolved{std::string(real)};
    std::free(real);
    std::error_code ec;
    // The folder itself is not inside itself. A path such as "generated-images/../notes.db" has
    // already lost its ".." here and fails the prefix test.
    bool inside = resolved != *root && orvex::fs::path_starts_with(resolved, *root);
    if (!inside || !fs::is_regular_file(resolved, ec)) return make_error("Invalid generated image path");
    // ENOENT means the file vanished after it was resolved, which is the result wanted anyway.
    if (::unlink(resolved.c_str()) != 0 && errno != ENOENT) return make_error(orvex::fs::io_error_string(errno));
  }
  return ok_status();
}

namespace {

using commands::arg;

ORVEX_COMMAND(save_generated_image, commands::blocking, params(arg<std::string>("data"), arg<std::string>("name")),
              [](std::string data, std::string name) -> Result<records::GeneratedImage> {
                // If the data folder cannot be found, TRY returns that error before any image data
                // is decoded.
                return save_generated_image(TRY(platform::app_data_folder()), data, name);
              });

ORVEX_COMMAND(delete_generated_images, commands::blocking, params(arg<std::vector<std::string>>("paths")),
              [](std::vector<std::string> paths) -> Status {
                // Paths are checked one at a time during deletion, not all beforehand.
                return delete_generated_image_files(TRY(platform::app_data_folder()), paths);
              });

}  // namespace

}  // namespace orvex::artifacts
