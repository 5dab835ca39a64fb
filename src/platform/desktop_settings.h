// Boolean switches of the desktop's own settings store (GSettings: dconf on
// GNOME), read and written the way its settings panels do.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace orvex::platform {

// One boolean key of a schema; `path` is set for relocatable schemas (one
// copy per program, say) and empty for fixed ones.
struct DesktopSwitch {
  std::string schema;
  std::string path;
  std::string key;
};

// The switch's value; nothing when the schema or its boolean key is not
// installed (GSettings would end the process on those, so they are looked up
// first).
std::optional<bool> desktop_switch_read(const DesktopSwitch& key);

// Sets the switch and waits for the store to take it. Fails when the schema
// or key is missing, the key is locked down, or the store keeps nothing
// (GSettings' memory or null backend, as without dconf).
Status desktop_switch_write(const DesktopSwitch& key, bool value);

}  // namespace orvex::platform
