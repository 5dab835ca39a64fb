// The application settings tests build an App from: the product's names and
// version, the embedded front end, and web data kept below a test folder.
#pragma once

#include <filesystem>

#include "framework/app.h"

namespace orvex::test {

// No windows; each test adds the ones it needs.
framework::AppConfig app_config(const std::filesystem::path& dir);

}  // namespace orvex::test
