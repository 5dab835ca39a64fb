// The records of the cloud tasks the program started, one per provider,
// account and task id in provider_cloud_sessions; a first save wins.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/provider_records.h"

namespace orvex::session_store {
class SessionStore;
}

namespace orvex::provider_sessions {

using records::CloudSession;
using records::Provider;

// The web host of each provider's cloud tasks (a build setting).
std::string_view provider_web_host(Provider provider);

// An https URL on the provider's web host without user, password or a port
// other than 443; the error says which rule failed.
Status check_cloud_url(Provider provider, const std::string& url);

Result<std::vector<CloudSession>> provider_cloud_list_body(session_store::SessionStore& store, Provider provider,
                                                           const std::optional<std::string>& account_id);
Result<CloudSession> provider_cloud_save_body(session_store::SessionStore& store, CloudSession session);

}  // namespace orvex::provider_sessions
