// The phone apps list: the programs the phone may open, close, restart,
// minimize and maximize, kept in phone-apps.json in the application-data
// folder (read once at start-up, rewritten whole on every change).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/app.h"
#include "json/value.h"
#include "records/phone_share_records.h"

namespace orvex::mobile_pc {

// The entry for this program alone (there are no store packages here).
std::vector<records::Shortcut> phone_apps_default_list();

// A path entry needs an absolute path; a store entry a plain package name
// and a relative program path inside it; every entry an id and a name.
bool phone_app_is_valid(const records::Shortcut& entry);

// Start-up: the list from `folder`/phone-apps.json (the defaults when it is
// missing or does not read; invalid entries dropped). Writes nothing.
Status phone_apps_load_from(const std::filesystem::path& folder);
// The same from the application-data folder.
Status phone_apps_load(framework::App& app);

// Starts `program` (an absolute path) on its own, detached from this one,
// in the program's own folder; the system's text when it can't start (a
// folder that is gone among them).
Status launch_program_detached(const std::string& program);

// The Settings commands' answer: {"apps": [{id, name, detail}]}.
Result<json::Value> phone_apps_list(const std::string& window);
Result<json::Value> phone_apps_add(const std::string& window, const std::string& path);
Result<json::Value> phone_apps_remove(const std::string& window, const std::string& id);
Result<json::Value> phone_apps_reset(const std::string& window);

}  // namespace orvex::mobile_pc
