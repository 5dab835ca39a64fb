#include "platform/desktop_settings.h"

#include <gio/gio.h>

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace orvex::platform {

namespace {

// The settings object of `key`, or null when its schema or boolean key is not
// installed.
GSettings* make_switch(const DesktopSwitch& key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, key.schema.c_str(), TRUE);
  if (!schema) return nullptr;
  bool usable = false;
  if (g_settings_schema_has_key(schema, key.key.c_str())) {
    GSettingsSchemaKey* found = g_settings_schema_get_key(schema, key.key.c_str());
    usable = g_variant_type_equal(g_settings_schema_key_get_value_type(found), G_VARIANT_TYPE_BOOLEAN);
    g_settings_schema_key_unref(found);
  }
  // A relocatable schema needs a path and a fixed one takes none.
  const char* fixed_path = g_settings_schema_get_path(schema);
  if (fixed_path ? !key.path.empty() : key.path.empty()) usable = false;
  GSettings* settings = nullptr;
  if (usable) settings = g_settings_new_full(schema, nullptr, key.path.empty() ? nullptr : key.path.c_str());
  g_settings_schema_unref(schema);
  return settings;
}

// One settings object per switch for the life of the process: the store
// tells them of changes on the main loop, so they are never finalized on a
// worker while a notice of theirs may be on its way. A missing schema is
// looked up again next time (it may be installed meanwhile).
GSettings* open_switch(const DesktopSwitch& key) {
  static std::mutex lock;
  static std::map<std::tuple<std::string, std::string, std::string>, GSettings*> open;
  std::lock_guard guard(lock);
  auto id = std::make_tuple(key.schema, key.path, key.key);
  if (auto found = open.find(id); found != open.end()) return found->second;
  GSettings* settings = make_switch(key);
  if (settings) open.emplace(std::move(id), settings);
  return settings;
}

// GSettings falls back to a store in memory when no real one is installed;
// what is written there is gone with the process.
bool keeps_nothing(GSettings* settings) {
  GObject* backend = nullptr;
  g_object_get(settings, "backend", &backend, nullptr);
  if (!backend) return true;
  const char* type = G_OBJECT_TYPE_NAME(backend);
  bool nothing = std::strcmp(type, "GMemorySettingsBackend") == 0 || std::strcmp(type, "GNullSettingsBackend") == 0;
  g_object_unref(backend);
  return nothing;
}

}  // namespace

std::optional<bool> desktop_switch_read(const DesktopSwitch& key) {
  GSettings* settings = open_switch(key);
  if (!settings) return std::nullopt;
  return g_settings_get_boolean(settings, key.key.c_str()) != FALSE;
}

Status desktop_switch_write(const DesktopSwitch& key, bool value) {
  GSettings* settings = open_switch(key);
  if (!settings) return make_error("the setting " + key.schema + " " + key.key + " is not installed");
  if (keeps_nothing(settings)) return make_error("no settings store is running (dconf), so nothing would be kept");
  if (!g_settings_is_writable(settings, key.key.c_str())) return make_error("the setting is locked");
  if (!g_settings_set_boolean(settings, key.key.c_str(), value ? TRUE : FALSE))
    return make_error("the settings store refused the change");
  g_settings_sync();
  if ((g_settings_get_boolean(settings, key.key.c_str()) != FALSE) != value)
    return make_error("the settings store did not keep the change");
  return ok_status();
}

}  // namespace orvex::platform
