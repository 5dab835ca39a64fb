// Files between the phone and this computer: the phone uploads pieces into
// a part file in Downloads/Orvex that takes its final name only when
// complete, and downloads the files this computer offered, piece by piece.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "common/base64.h"
#include "common/uuid.h"
#include "mobile_share/phone_share.h"
#include "mobile_share/share_history.h"
#include "mobile_share/share_send.h"

namespace orvex::mobile_share {

namespace fs = std::filesystem;
using records::Entry;
using records::ShareDirection;
using records::ShareKind;
using records::ShareStatus;

namespace {

constexpr std::uint64_t kPieceBytes = 1'048'576;
constexpr std::uint64_t kSpaceMargin = 67'108'864;
constexpr std::uint64_t kIdleTransferMs = 86'400'000;

std::string system_error_text(int error) { return std::strerror(error); }

std::optional<std::uint64_t> whole_number(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (v && v->kind() == json::Kind::UInt) return v->as_uint();
  return std::nullopt;
}

Result<std::string> file_id_of(const json::Value& params) {
  const json::Value* v = params.find("fileId");
  if (!v || !v->is_string() || !is_share_id(v->as_string())) return make_error("Missing file");
  return v->as_string();
}

Result<std::uint64_t> size_of(const json::Value& params) {
  auto size = whole_number(params, "size");
  if (!size) return make_error("Missing size");
  if (*size > kMaxFileBytes) return make_error("Files over 1 GB can't be sent");
  return *size;
}

json::Value progress(std::uint64_t received, bool done) {
  return json::Value(json::Object{{"received", json::Value(received)}, {"done", done}});
}

std::string megabytes(std::uint64_t bytes) {
  return std::to_string(static_cast<std::uint64_t>(std::nearbyint(static_cast<double>(bytes) / 1048576.0))) + " MB";
}

bool received_before(const ShareState& state, const std::string& id) {
  for (const Entry& e : state.history)
    if (e.id == id && e.direction == ShareDirection::in) return true;
  return false;
}

void drop_transfer(ShareState& state, const std::string& id) {
  auto it = state.transfers.find(id);
  if (it == state.transfers.end()) return;
  std::error_code ec;
  fs::remove(it->second.part_path, ec);
  state.transfers.erase(it);
}

std::string discard_part(const fs::path& part, const std::string& error) {
  std::error_code ec;
  fs::remove(part, ec);
  return "Couldn't save the file: " + error;
}

// Appends (or, at offset 0, writes afresh) and closes the part file.
Status write_piece(const fs::path& part, bool fresh, const std::string& bytes) {
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : O_APPEND), 0600);
  if (fd < 0) return make_error(system_error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return make_error(system_error_text(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return make_error(system_error_text(errno));
  return ok_status();
}

// Moves the part file to the first free name, never over an existing file.
Result<fs::path> move_into_place(const fs::path& part, const fs::path& folder, const std::string& name) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    fs::path destination = share_unique_path(folder, name);
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return destination;
    if (errno != EEXIST) return make_error(discard_part(part, system_error_text(errno)));
  }
  return make_error(discard_part(part, system_error_text(EEXIST)));
}

struct Sniff {
  std::string_view type;
  bool (*match)(std::string_view bytes);
};
constexpr Sniff kSniffs[] = {
    {"image/jpeg", [](std::string_view b) { return b.starts_with("\xFF\xD8\xFF"); }},
    {"image/png", [](std::string_view b) { return b.starts_with("\x89PNG"); }},
    {"image/gif", [](std::string_view b) { return b.starts_with("GIF8"); }},
    {"image/webp", [](std::string_view b) { return b.starts_with("RIFF") && b.size() > 11 && b.substr(8, 4) == "WEBP"; }},
    {"video/mp4", [](std::string_view b) { return b.size() >= 8 && b.substr(4, 4) == "ftyp"; }},
    {"application/pdf", [](std::string_view b) { return b.starts_with("%PDF"); }},
};

struct ExtensionRow {
  std::string_view type;
  std::string_view ext;
};
constexpr ExtensionRow kExtensions[] = {
    {"image/jpeg", ".jpg"}, {"image/jpg", ".jpg"}, {"image/png", ".png"}, {"image/gif", ".gif"},
    {"image/webp", ".webp"}, {"image/heic", ".heic"}, {"image/heif", ".heic"}, {"application/pdf", ".pdf"},
    {"application/zip", ".zip"}, {"text/plain", ".txt"}, {"application/vnd.android.package-archive", ".apk"},
    {"video/mp4", ".mp4"}, {"video/quicktime", ".mov"}, {"video/webm", ".webm"}, {"video/x-matroska", ".mkv"},
    {"audio/mpeg", ".mp3"}, {"audio/mp4", ".m4a"}, {"audio/wav", ".wav"}, {"audio/ogg", ".ogg"},
};

}  // namespace

std::optional<std::uint64_t> free_disk_bytes(const fs::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::pair<std::string, std::string> share_saved_name(const std::string& name, const std::string& mime_type,
                                                     const fs::path& part_path) {
  std::string type = mime_type;
  if (type == "application/octet-stream") {
    std::ifstream in(part_path, std::ios::binary);
    char buffer[16];
    in.read(buffer, sizeof buffer);
    std::string_view head(buffer, static_cast<std::size_t>(in.gcount()));
    for (const Sniff& s : kSniffs) {
      if (!s.match(head)) continue;
      type = s.type;
      if (type == "video/mp4" && head.size() >= 12) {
        std::string_view brand = head.substr(8, 4);
        if (brand == "qt  ") type = "video/quicktime";
        else if (brand == "mif1" || brand == "heic" || brand == "heix") type = "image/heic";
      }
      break;
    }
  }
  if (share_extension(name)) return {name, type};
  std::string_view base(type);
  base = base.substr(0, base.find(';'));
  while (!base.empty() && base.front() == ' ') base.remove_prefix(1);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const ExtensionRow& row : kExtensions)
    if (row.type == base) return {share_safe_file_name(name + std::string(row.ext)), type};
  return {name, type};
}

fs::path share_unique_path(const fs::path& folder, const std::string& name) {
  auto free = [](const fs::path& p) {
    std::error_code ec;
    return !fs::exists(fs::symlink_status(p, ec)) ;
  };
  if (free(folder / name)) return folder / name;
  auto ext = share_extension(name);
  std::string stem = ext ? name.substr(0, name.size() - ext->size()) : name;
  std::string extension(ext.value_or(""));
  for (int n = 2; n <= 9999; ++n) {
    fs::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (free(candidate)) return candidate;
  }
  return folder / (stem + " (" + new_uuid_v4() + ")" + extension);
}

Result<json::Value> share_receive_chunk(const std::string& fingerprint, const json::Value& params) {
  const std::string file_id = TRY(file_id_of(params));
  auto offset = whole_number(params, "offset");
  if (!offset) return make_error("Missing offset");
  const std::uint64_t size = TRY(size_of(params));
  const json::Value* data = params.find("data");
  if (!data || !data->is_string()) return make_error("Missing data");
  auto bytes = base64_decode(data->as_string());
  if (!bytes.ok()) return make_error("Invalid data");
  if (bytes->size() > kPieceBytes) return make_error("Piece too large");

  const json::Value* name_value = params.find("name");
  std::string name = share_safe_file_name(name_value && name_value->is_string() ? name_value->as_string() : "file");
  const json::Value* mime_value = params.find("mimeType");
  std::string mime = "application/octet-stream";
  if (mime_value && mime_value->is_string() && mime_value->as_string().size() <= 128 &&
      mime_value->as_string().find('/') != std::string::npos)
    mime = mime_value->as_string();
  std::optional<std::string> group_id;
  if (const json::Value* g = params.find("groupId"); g && g->is_string() && is_share_id(g->as_string()))
    group_id = g->as_string();

  const fs::path folder = TRY(share_downloads_folder());
  const std::uint64_t now = share_services().now_ms();
  std::optional<Entry> completed;
  {
    auto state = TRY(lock_share());
    if (*offset == 0 && received_before(*state, file_id)) return progress(size, true);
    for (auto it = state->transfers.begin(); it != state->transfers.end();) {
      std::uint64_t touched = it->second.touched_at;
      if (touched <= now && now - touched > kIdleTransferMs) {
        std::error_code ec;
        fs::remove(it->second.part_path, ec);
        it = state->transfers.erase(it);
      } else {
        ++it;
      }
    }
    if (*offset == 0) {
      drop_transfer(*state, file_id);
      auto& free_bytes = share_services().free_bytes;
      std::optional<std::uint64_t> free = free_bytes ? free_bytes(folder) : std::nullopt;
      if (free) {
        // What uploads in progress will still write is not free for this one.
        std::uint64_t owed = 0;
        for (const auto& [id, other] : state->transfers) owed += other.size - std::min(other.received, other.size);
        std::uint64_t left = *free > owed ? *free - owed : 0;
        if (left < size || left - size < kSpaceMargin)
          return make_error("Not enough space on the computer: " + megabytes(left) + " free, the file needs " +
                            megabytes(size));
      }
      ShareUpload upload{fingerprint, name, mime, folder / (".orvex-" + file_id + ".part"), group_id, size, 0, now};
      state->transfers[file_id] = std::move(upload);
    }
    auto it = state->transfers.find(file_id);
    if (it == state->transfers.end() || it->second.phone != fingerprint || it->second.size != size ||
        it->second.received != *offset)
      return make_error("Upload out of step; send it again");
    ShareUpload& upload = it->second;
    if (*offset + bytes->size() > size) {
      drop_transfer(*state, file_id);
      return make_error("More data than the file's size");
    }
    if (Status written = write_piece(upload.part_path, *offset == 0, *bytes); !written) {
      std::string error = written.error();
      drop_transfer(*state, file_id);
      return make_error("Couldn't save the file: " + error);
    }
    upload.received += bytes->size();
    upload.touched_at = now;
    if (upload.received < size) return progress(upload.received, false);

    ShareUpload done = std::move(upload);
    state->transfers.erase(it);
    auto [final_name, final_type] = share_saved_name(done.name, done.mime_type, done.part_path);
    fs::path destination = TRY(move_into_place(done.part_path, folder, final_name));
    std::string saved = destination.filename().string();
    Entry e = share_new_entry(file_id, ShareDirection::in, ShareKind::file, ShareStatus::done);
    e.at = now;
    e.size = size;
    e.name = saved.empty() ? final_name : saved;
    e.mime_type = final_type;
    e.path = destination.string();
    e.device = share_phone_name(fingerprint);
    e.group_id = done.group_id;
    completed = e;
    share_history_insert(*state, std::move(e));
  }
  share_emit_changed();
  share_toast(file_id, "File from " + completed->device.value_or("your phone"),
              *completed->name + " \u00b7 saved to Downloads/Orvex");
  return progress(size, true);
}

Result<json::Value> share_upload_status(const std::string& fingerprint, const json::Value& params) {
  const std::string file_id = TRY(file_id_of(params));
  const std::uint64_t size = TRY(size_of(params));
  auto state = TRY(lock_share());
  if (received_before(*state, file_id)) return progress(size, true);
  auto it = state->transfers.find(file_id);
  if (it != state->transfers.end() && it->second.phone == fingerprint && it->second.size == size) {
    std::error_code ec;
    std::uint64_t on_disk = fs::file_size(it->second.part_path, ec);
    if (!ec && on_disk == it->second.received) return progress(it->second.received, false);
  }
  return progress(0, false);
}

Result<bool> share_mark_delivered(const std::string& file_id) {
  auto state = TRY(lock_share());
  for (Entry& e : state->history) {
    if (e.id != file_id || e.status != ShareStatus::queued) continue;
    e.status = ShareStatus::done;
    share_json_save(*state);
    return true;
  }
  return false;
}

Result<json::Value> share_send_piece(const json::Value& params) {
  const json::Value* id = params.find("fileId");
  if (!id || !id->is_string()) return make_error("Missing file");
  const std::string file_id = id->as_string();
  auto offset = whole_number(params, "offset");
  if (!offset) return make_error("Missing offset");
  const std::uint64_t now = share_services().now_ms();
  std::optional<std::string> path;
  {
    auto state = TRY(lock_share());
    for (const Entry& e : state->history) {
      if (e.id != file_id || e.direction != ShareDirection::out || e.kind != ShareKind::file) continue;
      std::uint64_t age = e.at > now ? 0 : now - e.at;
      if (e.path && age <= kOfferWindowMs) path = e.path;
      break;
    }
  }
  if (!path) return make_error("That file is no longer offered");
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error("That file is no longer on the computer");
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return make_error(system_error_text(error));
  }
  const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
  if (length > kMaxFileBytes) {
    ::close(fd);
    return make_error("That file is now over 1 GB");
  }
  if (*offset > length) {
    ::close(fd);
    return make_error("Past the end of the file");
  }
  std::string buffer(static_cast<std::size_t>(std::min(kPieceBytes, length - *offset)), '\0');
  std::size_t got = 0;
  while (got < buffer.size()) {
    ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(*offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return make_error(system_error_text(error));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  buffer.resize(got);
  if (*offset + got >= length && TRY(share_mark_delivered(file_id))) share_emit_changed();
  return json::Value(json::Object{{"data", base64_encode(buffer)}, {"size", json::Value(length)}});
}

Result<json::Value> share_phone_history() {
  const std::uint64_t now = share_services().now_ms();
  auto state = TRY(lock_share());
  return json::Value(json::Object{{"entries", share_phone_view(state->history, now)}});
}

}  // namespace orvex::mobile_share
