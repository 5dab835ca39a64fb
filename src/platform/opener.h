// Hands addresses and files to the desktop: the user's default handlers
// through GIO, or a named program with the address as its one argument.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::platform {

// True for "https:", "http:", "mailto:" and "tel:" addresses (the scheme in
// any letter case); every other scheme is refused.
bool opener_address_allowed(const std::string& url);

// Opens the address with its default handler, or with the program `with`
// (its argument vector is {with, url}, never a shell line).
Status open_url(const std::string& url, const std::optional<std::string>& with);
// Opens a local file or folder with its default handler (or `with`).
Status open_path(const std::string& path, const std::optional<std::string>& with);
// Shows the items selected in the file manager, or opens their folder.
Status reveal_items_in_dir(const std::vector<std::string>& paths);

}  // namespace orvex::platform
