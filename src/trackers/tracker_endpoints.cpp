#include "trackers/tracker_endpoints.h"

#include "account_identity/account_identity.h"
#include "common/utf8.h"
#include "platform/app_paths.h"

namespace orvex::trackers {

TrackerEndpoints tracker_endpoints() {
  TrackerEndpoints e;
  auto data = platform::app_data_folder();
  if (!data.ok()) return e;
  auto settings = account_identity::read_json_file_value(data.value() / "tracker-endpoints.json");
  if (!settings || !settings->is_object()) return e;
  auto origin = [&](const char* key, std::string& into) {
    const json::Value* v = settings->find(key);
    if (!v || !v->is_string()) return;
    std::string text(trim_whitespace(v->as_string()));
    while (!text.empty() && text.back() == '/') text.pop_back();
    if (!text.empty()) into = std::move(text);
  };
  origin("linear", e.linear);
  origin("clickupApi", e.clickup_api);
  auto host = [&](const char* key, std::string& into) {
    const json::Value* v = settings->find(key);
    if (!v || !v->is_string()) return;
    std::string text = ascii_lower(trim_whitespace(v->as_string()));
    if (!text.empty()) into = std::move(text);
  };
  host("azureDevOpsHost", e.azure_devops_host);
  host("azureDevOpsSshHost", e.azure_devops_ssh_host);
  host("azureDevOpsLegacySuffix", e.azure_devops_legacy_suffix);
  host("clickupWebDomain", e.clickup_web_domain);
  host("clickupStorageDomain", e.clickup_storage_domain);
  if (!e.azure_devops_legacy_suffix.empty() && e.azure_devops_legacy_suffix.front() != '.')
    e.azure_devops_legacy_suffix.insert(0, ".");
  if (const json::Value* ca = settings->find("caBundle"); ca && ca->is_string() && !ca->as_string().empty())
    e.ca_bundle = ca->as_string();
  return e;
}

}  // namespace orvex::trackers
