#include "remote/remote_rpc.h"

#include <curl/curl.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "app_services/context.h"
#include "json/reader.h"
#include "json/writer.h"

namespace orvex::remote {
namespace {

struct Transfer {
  std::string body;
  bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->body.size() + n > kHostReplyLimit) {
    t->too_large = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, n);
  return n;
}

}  // namespace

std::string remote_rpc_body(const std::optional<std::string>& environment_id, const std::string& method,
                            const json::Value& params) {
  json::Object body;
  body.set("environmentId", environment_id ? json::Value(*environment_id) : json::Value(nullptr));
  body.set("method", json::Value(method));
  body.set("params", params);
  body.set("version", json::Value(1));
  return json::to_text(json::Value(std::move(body)));
}

Result<json::Value> remote_rpc_call(const HostEndpoint& endpoint, const std::string& token,
                                    const std::optional<std::string>& environment_id, const std::string& method,
                                    const json::Value& params) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return make_error(std::string(kRequestIncomplete));
  CURL* h = easy.get();

  const std::string url = endpoint.url + "/rpc";
  const std::string body = remote_rpc_body(environment_id, method, params);
  const std::string authorization = "Authorization: Bearer " + token;
  const std::string agent = std::string("Orvex/") + std::string(app::kVersion);
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, authorization.c_str());
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Expect:");
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, curl_slist_free_all);

  Transfer transfer;
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  if (!endpoint.unix_socket.empty()) curl_easy_setopt(h, CURLOPT_UNIX_SOCKET_PATH, endpoint.unix_socket.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  CURLcode code = curl_easy_perform(h);

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) {
    if (transfer.too_large) return make_error("Host response is too large");
    if (status == 0) {
      long os_errno = 0;
      curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
      // A forward's socket is gone (ENOENT) once its ssh has ended.
      if (code == CURLE_COULDNT_CONNECT &&
          (os_errno == ECONNREFUSED || (!endpoint.unix_socket.empty() && os_errno == ENOENT)))
        return make_error(std::string(kMachineUnreachable));
      return make_error(std::string(kRequestIncomplete));
    }
    // A response came but its body could not be read to its end.
    return make_error(*error_text ? std::string(error_text) : std::string(curl_easy_strerror(code)));
  }

  auto reply = json::parse(transfer.body);
  if (!reply.ok()) return make_error(std::string(kInvalidHostResponse));
  const json::Value* error = reply->is_object() ? reply->find("error") : nullptr;
  if (error && error->is_string()) return make_error("Host rejected request: " + error->as_string());
  if (status == 200) {
    const json::Value* result = reply->is_object() ? reply->find("result") : nullptr;
    if (!result) return make_error(std::string(kInvalidHostResponse));
    return *result;
  }
  return make_error("Host returned HTTP " + std::to_string(status));
}

}  // namespace orvex::remote
