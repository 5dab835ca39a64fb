// The user's home folder, as every agent tool and the file commands find it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvex {

// Reads one environment variable; nullptr when it is unset.
using EnvLookup = std::function<const char*(const char* name)>;

// USERPROFILE, then HOME (each when non-empty, used unchanged, invalid UTF-8
// replaced), then HOMEDRIVE joined with HOMEPATH (both must be non-blank; a
// backslash between them unless one already sits at the join). Nothing when
// none applies. Whether the folder exists is not checked.
std::optional<std::string> resolve_home_dir();
std::optional<std::string> resolve_home_dir(const EnvLookup& env);

// A leading "~", "~/" or "~\" becomes the home folder; any other path, or a
// tilde without a known home folder, comes back unchanged.
std::string expand_home_path(const std::string& path);
// As expand_home_path for "~" and "~/" only: "~\" and any other path come
// back unchanged.
std::string expand_tilde_slash(const std::string& path);

}  // namespace orvex
