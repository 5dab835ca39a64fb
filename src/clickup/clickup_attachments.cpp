/*
 * Moves attachment files between this machine and ClickUp. An upload takes its bytes from a picked
 * path or from base64 text, cleans the name and type, builds a multipart body and posts it through
 * the client's redirect and response helpers. A download looks the attachment up in its task,
 * answers from the cache folder when the stored size fits, and otherwise runs its own redirect
 * loop so that it can decide on each hop whether the token is sent. Received bytes go to a part
 * file first and are renamed into place only once fully written.
 */
#include "clickup/clickup_attachments.h"

#include <fstream>
#include <system_error>

#include "clickup/clickup_try.h"
#include "common/base64.h"
#include "common/text.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "framework/user_chosen_paths.h"

namespace orvex::clickup {

namespace fs = std::filesystem;

namespace {

// The largest upload, 26,214,400 bytes, takes 34,952,536 base64 characters with padding, so this
// bound lets it through with 3 to spare. It is only a cheap first check; the decoded size is
// checked again.
constexpr std::size_t kLongestBase64 = 34'952'539;
constexpr std::string_view kTooBig = "Files must be 25 MB or smaller.";
constexpr std::string_view kPickAgain = "Pick that file again to attach it.";
constexpr std::string_view kPickSaveName = "Pick a file name to save to.";
constexpr std::chrono::seconds kTransferTimeout{120};
constexpr std::chrono::seconds kConnectTimeout{30};

// Covers the C0 range, DEL and the C1 range 0x80 to 0x9F, so it must be given code points, not
// UTF-8 bytes.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string trim_chars(std::string_view text, std::string_view chars) {
  std::size_t b = text.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  std::size_t e = text.find_last_not_of(chars);
  return std::string(text.substr(b, e - b + 1));
}

// Whether `host` is `domain` or lies below it.
bool host_in(const std::string& host, const std::string& domain) {
  // Without this, an empty domain would match an empty host or a host that ends in a dot.
  if (domain.empty()) return false;
  if (host == domain) return true;
  // The character before the suffix must be a dot: for "example.com", "a.example.com" matches and
  // "badexample.com" doesn't. The comparison is case-sensitive.
  return host.size() > domain.size() + 1 && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

ClickupResult<std::string> read_attachment_source(const std::optional<std::string>& path,
                                                  const std::optional<std::string>& data) {
  // Equal flags mean that both or neither were given; past this line exactly one is set, so `data`
  // can be dereferenced when `path` is empty.
  if (path.has_value() == data.has_value()) return clickup_invalid("Send a path or data, not both.");
  if (path) {
    std::error_code ec;
    fs::file_status status = fs::status(*path, ec);
    if (ec || !fs::exists(status)) return clickup_fail({ClickUpError::Kind::notFound});
    if (fs::is_directory(status)) return clickup_invalid("Pick a file, not a folder.");
    if (!framework::is_opened_path(fs::path(*path))) return clickup_invalid(std::string(kPickAgain));
    std::uintmax_t size = fs::file_size(*path, ec);
    if (ec) return clickup_fail({ClickUpError::Kind::notFound});
    // Checked before the buffer is sized, so an oversized file is never loaded into memory.
    if (size > kLargestUpload) return clickup_invalid(std::string(kTooBig));
    std::ifstream in(*path, std::ios::binary);
    std::string bytes;
    bytes.resize(size);
    // A file that shrank since its size was taken gives a short read and counts as not found. An
    // empty file passes with zero bytes.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) return clickup_fail({ClickUpError::Kind::notFound});
    return bytes;
  }
  // Refuses oversized text before any decoding work is spent on it.
  if (data->size() > kLongestBase64) return clickup_invalid(std::string(kTooBig));
  auto bytes = base64_decode(*data);
  if (!bytes.ok()) return clickup_invalid("That file couldn't be read.");
  if (bytes.value().size() > kLargestUpload) return clickup_invalid(std::string(kTooBig));
  return std::move(bytes).value();
}

std::string clean_upload_file_name(const std::string& name) {
  // Both separators count, so a Windows path such as "C:\docs\a.pdf" gives "a.pdf" too.
  std::size_t slash = name.find_last_of("/\\");
  std::string_view last = slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  std::string kept;
  std::size_t count = 0;
  for (std::size_t i = 0; i < last.size() && count < 200;) {
    auto [c, n] = utf8_code_point_at(last, i);
    // A zero length would keep the loop in place forever; stepping one byte guarantees progress.
    if (n == 0) n = 1;
    if (!is_control(c)) {
      kept.append(last.substr(i, n));
      // Counts kept characters, not bytes, so a multi-byte character is never cut and dropped
      // controls don't use up the 200.
      ++count;
    }
    i += n;
  }
  // Space is trimmed twice because removing dots can expose more of it: ". report.pdf ." loses its
  // dots, then the spaces that stood inside them. A name made only of dots ends up empty and
  // becomes "attachment".
  std::string trimmed(trim_unicode_space(kept));
  trimmed = trim_chars(trimmed, ".");
  trimmed = std::string(trim_unicode_space(trimmed));
  return trimmed.empty() ? "attachment" : trimmed;
}

std::string upload_mime_type(const std::optional<std::string>& mime) {
  // The value is written straight into a header line of the multipart body, where a CR or LF would
  // end that line early.
  if (mime && !mime->empty() && mime->size() <= 100 && mime->find_first_of("\r\n") == std::string::npos) return *mime;
  return "application/octet-stream";
}

// The UUID's 36 characters lose 4 hyphens, which makes 41 characters with the prefix, below
// multipart's limit of 70. The file's bytes aren't searched for the boundary; its randomness is
// what keeps the two apart.
std::string new_upload_boundary() {
  std::string boundary = "----orvex";
  for (char c : new_uuid_v4())
    if (c != '-') boundary += c;
  return boundary;
}

std::string build_attachment_multipart(const std::string& boundary, const std::string& name, const std::string& mime,
                                       const std::string& bytes) {
  std::string quoted_name = name;
  // A double quote would close the quoted filename early. Line breaks aren't handled here, so
  // `name` must already be free of control characters, as clean_upload_file_name leaves it.
  for (char& c : quoted_name)
    if (c == '"') c = '\'';
  std::string body;
  body.reserve(bytes.size() + 256);
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"attachment\"; filename=\"" + quoted_name + "\"\r\n";
  body += "Content-Type: " + mime + "\r\n\r\n";
  body += bytes;
  // The CRLF before the closing boundary belongs to the delimiter, not to the file, so the
  // received file keeps its exact length.
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

ClickupResult<json::Value> clickup_upload_attachment(const std::string& task_id, const std::optional<std::string>& path,
                                                     const std::optional<std::string>& data, const std::string& name,
                                                     const std::optional<std::string>& mime) {
  // The id goes into the URL path unencoded, so it is checked before anything else, and before the
  // file is read.
  std::string id = CLICKUP_TRY(clickup_check_id(task_id));
  std::string bytes = CLICKUP_TRY(read_attachment_source(path, data));
  std::string boundary = new_upload_boundary();
  std::string body = build_attachment_multipart(boundary, clean_upload_file_name(name), upload_mime_type(mime), bytes);
  bytes = {};
  ClickupEndpoints endpoints = clickup_endpoints();
  auto url = http::parse_url(endpoints.api_root + "/task/" + id + "/attachment");
  if (!url) return clickup_fail(ClickUpError::network());
  std::string token = CLICKUP_TRY(clickup_connected_token());
  http::Request request;
  request.method = "POST";
  request.url = url->url;
  request.timeout = kTransferTimeout;
  request.connect_timeout = kConnectTimeout;
  request.ca_bundle = endpoints.ca_bundle;
  // The boundary here must be the very one used inside the body, or the server can't split the
  // parts.
  request.headers = {{"Authorization", token},
                     {"Accept", "application/json"},
                     {"Content-Type", "multipart/form-data; boundary=" + boundary}};
  request.body = std::move(body);
  json::Value reply = CLICKUP_TRY(clickup_read_response(send_following_redirects(std::move(request), 5)));
  return json::Value(json::Object{{"id", clickup_text(&reply, "id")}, {"title", clickup_text(&reply, "title")}});
}

ClickupResult<std::string> clickup_check_attachment_id(const std::string& id) {
  // The id serves as a folder name in the cache, so "." and ".." are refused and the allowed
  // characters include no slash. fetch_clickup_attachment doesn't repeat this check and expects an
  // id that has passed it.
  bool ok = !id.empty() && id.size() <= 80 && id != "." && id != "..";
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'))
      ok = false;
  if (!ok) return clickup_invalid("That isn't a ClickUp attachment.");
  return id;
}

std::string attachment_file_name(const std::string& title, const std::string& extension, const std::string& attachment_id) {
  std::string cleaned;
  sanitize_file_name_chars(title, cleaned);
  std::string name(trim_unicode_space(cleaned));
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // The extension matters only in this fallback; a usable title keeps its name as it is. An empty
  // title with extension "pdf" and id "ab1" gives "attachment-ab1.pdf".
  if (name.empty() || name.front() == '.') {
    name = "attachment-" + attachment_id;
    std::string ext;
    for (char c : extension)
      if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && ext.size() < 10) ext += c;
    std::string suffix = "." + ext;
    // An id that already ends in the suffix doesn't get it twice.
    if (!ext.empty() && !(name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
      name += suffix;
  }
  if (char_count(name) > 120) {
    // A short ending, at most 11 bytes with its dot, survives the cut: 130 characters plus ".pdf"
    // become the first 116 plus ".pdf", 120 in all. With a longer ending or none, the name is
    // simply cut at 120.
    std::size_t dot = name.rfind('.');
    std::string ext = dot != std::string::npos && name.size() - dot <= 11 ? name.substr(dot) : "";
    std::string stem = ext.empty() ? name : name.substr(0, dot);
    name = first_chars(stem, 120 - char_count(ext)) + ext;
  }
  return name;
}

ClickupResult<AttachmentFile> fetch_clickup_attachment(const fs::path& cache_root, const std::string& token,
                                                       const std::string& task_id, const std::string& attachment_id) {
  // The task is requested even when the file is cached, since its entry supplies the name and size
  // that the cache is checked against.
  json::Value task = CLICKUP_TRY(clickup_request(token, "GET", "/task/" + task_id));
  const json::Value* list = task.is_object() ? task.find("attachments") : nullptr;
  if (!list || !list->is_array()) return clickup_fail({ClickUpError::Kind::notFound});
  const json::Value* entry = nullptr;
  for (const json::Value& a : list->as_array()) {
    const json::Value* id = a.is_object() ? a.find("id") : nullptr;
    if (id && id->is_string() && id->as_string() == attachment_id) {
      entry = &a;
      break;
    }
  }
  if (!entry) return clickup_fail({ClickUpError::Kind::notFound});
  auto address = http::parse_url(clickup_text(entry, "url"));
  if (!address || address->scheme != "https") return clickup_fail({ClickUpError::Kind::notFound});
  std::string name = attachment_file_name(clickup_text(entry, "title"), clickup_text(entry, "extension"), attachment_id);
  fs::path folder = cache_root / "clickup-attachments" / task_id / attachment_id;
  fs::path target = folder / name;
  auto size = clickup_json_i64(entry->find("size"));
  std::error_code ec;
  if (fs::is_regular_file(target, ec)) {
    std::uintmax_t have = fs::file_size(target, ec);
    // A missing, unreadable or negative size can't be compared, so the cached file is then taken
    // as it is. A listed size of 1000 against 900 bytes on disk leads to a new download.
    if (!ec && (!size || *size < 0 || static_cast<std::uintmax_t>(*size) == have))
      return AttachmentFile{target, name, static_cast<std::uint64_t>(have)};
  }

  ClickupEndpoints endpoints = clickup_endpoints();
  // The token goes only to ClickUp's own web hosts and its storage's hosts.
  bool with_token = host_in(address->host, endpoints.web_domain) ||
                    (address->host != endpoints.storage_domain && host_in(address->host, endpoints.storage_domain));
  std::string current = address->url;
  bool retried = false;
  http::Response reply;
  // Only redirects are counted; the one retry without the token isn't.
  for (int redirects = 0;;) {
    http::Request request;
    request.url = current;
    request.timeout = kTransferTimeout;
    request.connect_timeout = kConnectTimeout;
    request.ca_bundle = endpoints.ca_bundle;
    request.body_limit = kLargestDownload;  // one byte more is too large
    request.stop_over_limit = true;
    if (with_token) request.headers = {{"Authorization", token}};
    auto sent = http::send(request);
    if (!sent.ok()) return clickup_fail(ClickUpError::network());
    reply = std::move(sent).value();
    // A host may refuse the token yet serve the address without it, so the same address is tried
    // once more bare. A second refusal falls through to the error below.
    if ((reply.status == 401 || reply.status == 403) && with_token && !retried) {
      with_token = false;
      retried = true;
      continue;
    }
    if (reply.status >= 400) {
      auto reset = reply.header("X-RateLimit-Reset");
      return clickup_fail(records::clickup_error_for_status(
          reply.status, std::nullopt, reset ? std::optional<std::string_view>(*reset) : std::nullopt, clickup_now_seconds()));
    }
    if (reply.status >= 300) {
      auto location = reply.header("Location");
      if (!location) return clickup_fail(ClickUpError::server());
      auto next = http::resolve_url(current, *location);
      if (!next || next->scheme != "https") return clickup_fail(ClickUpError::server());
      // Five redirects are followed; the sixth fails.
      if (++redirects > 5) return clickup_fail(ClickUpError::server());
      current = next->url;
      // The token never follows a redirect, not even to the same host.
      with_token = false;
      continue;
    }
    break;
  }
  if (reply.too_large) return clickup_invalid("That file is too large to download here. Open it in ClickUp.");
  if (reply.body_broken) return clickup_fail(ClickUpError::network());

  // Each download writes a part file of its own, so that two downloads of
  // one attachment never write into the same file.
  fs::create_directories(folder, ec);
  if (ec) return clickup_fail(ClickUpError::server());
  // Names from attachment_file_name never start with a dot, so a part file can't collide with a
  // cached one.
  fs::path part = folder / ("." + attachment_id + "." + new_uuid_v4().substr(0, 8) + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reply.body.data(), static_cast<std::streamsize>(reply.body.size()));
    // Closing flushes the buffer, so a full disk shows up in the stream state tested next.
    out.close();
    if (!out) {
      fs::remove(part, ec);
      return clickup_fail(ClickUpError::server());
    }
  }
  // Both paths lie in one folder, so the rename swaps the whole file in and an older copy stays
  // intact until then.
  fs::rename(part, target, ec);
  if (ec) {
    fs::remove(part, ec);
    return clickup_fail(ClickUpError::server());
  }
  return AttachmentFile{target, name, reply.body.size()};
}

ClickupResult<fs::path> clickup_check_save_destination(const std::string& destination) {
  fs::path path(std::string(trim_unicode_space(destination)));
  std::error_code ec;
  // A path with a trailing slash, such as "/home/me/", has an empty file name and is refused. A
  // file that already exists passes.
  std::string file = path.filename().string();
  if (!path.is_absolute() || fs::is_directory(path, ec) || file.empty() || file == "." || file == "..")
    return clickup_invalid(std::string(kPickSaveName));
  if (!framework::is_save_path(path)) return clickup_invalid(std::string(kPickSaveName));
  return path;
}

}  // namespace orvex::clickup
