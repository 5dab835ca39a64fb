/*
 * Stores a message's attachments as new files in a folder of the session and returns their paths
 * in input order. For each one, classify picks the stored extension or refuses, attachment_content
 * decodes or reads the bytes, and write_new_file saves them once the size and content checks pass.
 * The first failure ends the call with an error and no paths, though files of earlier attachments
 * are already written by then.
 */
#include "claude_interactive/interactive_attachments.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "attachment_storage/attachment_scan.h"
#include "common/base64.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "platform/app_paths.h"

namespace orvex::claude_interactive {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxAttachments = 20;
constexpr std::size_t kMaxTotalBytes = 33'554'432;
// Limits the encoded text before decoding. Base64 of the full 33,554,432 bytes takes 44,739,244
// characters, which fits.
constexpr std::size_t kMaxDataText = 47'185'920;

constexpr std::string_view kTextExtensions[] = {"md",  "ts",  "js",  "py",  "rs",   "txt", "yml",  "csv",
                                                "log", "tsx", "xml", "css", "json", "yaml", "toml", "html"};

struct AttachmentClass {
  const char* extension = nullptr;  // nothing: not storable
  bool text = false;
  bool pdf = false;
};

// The extension after the last dot of the last path component, lower-cased;
// none for a leading only dot or an extension that is not UTF-8.
std::string name_extension(std::string_view name) {
  // Both separators are cut first, so a dot in a folder name does not count: "v1.2/readme" has no
  // extension, while "src/a.tar.GZ" gives "gz".
  const auto slash = name.find_last_of("/\\");
  const auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  const auto ext = base.substr(dot + 1);
  return is_valid_utf8(ext) ? ascii_lower(ext) : "";
}

// An image is judged by its MIME type alone; for a file, either the MIME type or the name's
// extension is enough.
AttachmentClass classify(const records::InteractiveAttachment& a) {
  if (a.kind == "image") {
    if (a.mime_type == "image/png") return {"png"};
    if (a.mime_type == "image/gif") return {"gif"};
    if (a.mime_type == "image/jpeg") return {"jpg"};
    if (a.mime_type == "image/webp") return {"webp"};
    return {};
  }
  if (a.kind != "file") return {};
  const auto ext = name_extension(a.name);
  bool text = a.mime_type.starts_with("text/");
  for (auto known : kTextExtensions) text = text || ext == known;
  const bool pdf = a.mime_type == "application/pdf" || ext == "pdf";
  // PDF wins over text, but the text flag is kept: "notes.pdf" sent as "text/plain" must pass both
  // content checks.
  if (pdf) return {"pdf", text, true};
  // Text is stored as ".txt" whatever its name, so "main.py" loses its own extension.
  if (text) return {"txt", true, false};
  return {};
}

Result<std::string> read_source(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error(std::strerror(errno));
  // One byte over the limit, so that a larger file comes back as 33,554,433 bytes and fails the
  // caller's total check instead of being cut short unnoticed.
  std::string content(kMaxTotalBytes + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  // A file shorter than the buffer sets only the eof and fail bits, which is normal here; bad()
  // means a real read error.
  if (in.bad()) return make_error(std::strerror(errno));
  content.resize(static_cast<std::size_t>(in.gcount()));
  return content;
}

// Inline data comes first, then copy_from_path, then path; a later source is not tried when an
// earlier one fails.
Result<std::string> attachment_content(const records::InteractiveAttachment& a) {
  if (a.data) {
    if (a.data->size() > kMaxDataText) return make_error("Attachment too large");
    return base64_decode(*a.data);
  }
  if (a.copy_from_path) return read_source(*a.copy_from_path);
  if (a.path) return read_source(*a.path);
  return make_error("Attachment has no file data");
}

// Creates the file (never over an existing one) and writes the content.
Status write_new_file(const fs::path& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(std::strerror(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    const auto n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Taken before close, which may overwrite errno.
      const std::string error = std::strerror(errno);
      ::close(fd);
      return make_error(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a write error that write itself did not.
  if (::close(fd) != 0) return make_error(std::strerror(errno));
  return ok_status();
}

}  // namespace

Result<std::vector<std::string>> store_interactive_attachments(
    const fs::path& data_folder, const std::string& native_id,
    const std::vector<records::InteractiveAttachment>& attachments) {
  // The id becomes a folder name below, so it must be a UUID before any path is built from it.
  if (!attachment_storage::is_uuid_text(native_id)) return make_error("Invalid native attachment session");
  if (attachments.size() > kMaxAttachments) return make_error("Too many attachments (maximum 20)");
  const auto folder = data_folder / "interactive-attachments" / native_id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error(ec.message());
  std::vector<std::string> paths;
  std::size_t total = 0;
  for (const auto& attachment : attachments) {
    const auto kind = classify(attachment);
    if (!kind.extension) return make_error("Interactive attachments support images, PDFs and text files");
    auto content = TRY(attachment_content(attachment));
    // The limit covers the whole message: with two files of 20 MiB, the second brings the total to
    // 40 MiB and is refused before it is written.
    total += content.size();
    if (total > kMaxTotalBytes) return make_error("Attachments exceed 32 MiB");
    if (kind.text && !is_valid_utf8(content)) return make_error("Text attachments must be UTF-8");
    if (kind.pdf && !content.starts_with("%PDF-")) return make_error(attachment.name + " is not a PDF");
    // A fresh UUID names the file, so attachments with equal names do not collide and O_EXCL has
    // nothing to trip over.
    const auto path = folder / (new_uuid_v4() + "." + kind.extension);
    TRY_STATUS(write_new_file(path, content));
    paths.push_back(utf8_lossy(path.string()));
  }
  return paths;
}

}  // namespace orvex::claude_interactive
