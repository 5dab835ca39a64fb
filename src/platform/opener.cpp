#include "platform/opener.h"

#include <gio/gio.h>

#include <cctype>
#include <filesystem>

namespace orvex::platform {

namespace {

std::string lower_scheme(const std::string& url) {
  std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return scheme;
}

Status take_error(GError* error, const std::string& fallback) {
  std::string message = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return make_error(message);
}

Status spawn_with(const std::string& program, const std::string& target) {
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(target.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH), nullptr, nullptr,
                     nullptr, &error))
    return take_error(error, "cannot start " + program);
  return ok_status();
}

Status launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
    return take_error(error, "no application opens " + uri);
  return ok_status();
}

}  // namespace

bool opener_address_allowed(const std::string& url) {
  std::string scheme = lower_scheme(url);
  return scheme == "https" || scheme == "http" || scheme == "mailto" || scheme == "tel";
}

Status open_url(const std::string& url, const std::optional<std::string>& with) {
  if (!opener_address_allowed(url)) return make_error("Not allowed to open url " + url);
  if (with && !with->empty()) return spawn_with(*with, url);
  return launch_default(url);
}

Status open_path(const std::string& path, const std::optional<std::string>& with) {
  if (path.empty()) return make_error("the path is empty");
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return make_error(ec.message());
  if (!std::filesystem::exists(absolute, ec)) return make_error("no such file or folder: " + path);
  if (with && !with->empty()) return spawn_with(*with, absolute.string());
  GFile* file = g_file_new_for_path(absolute.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  Status status = launch_default(uri);
  g_free(uri);
  return status;
}

Status reveal_items_in_dir(const std::vector<std::string>& paths) {
  if (paths.empty()) return make_error("no paths to reveal");
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  std::string first_folder;
  for (const auto& p : paths) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    if (ec || !std::filesystem::exists(absolute, ec)) {
      g_variant_builder_clear(&uris);
      return make_error("no such file or folder: " + p);
    }
    if (first_folder.empty()) first_folder = absolute.parent_path().string();
    GFile* file = g_file_new_for_path(absolute.c_str());
    gchar* uri = g_file_get_uri(file);
    g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
    g_object_unref(file);
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply) {
      g_variant_unref(reply);
      return ok_status();
    }
  } else {
    g_variant_builder_clear(&uris);
  }
  if (error) g_error_free(error);
  // No file manager answers on the bus: open the folder instead.
  return open_path(first_folder, std::nullopt);
}

}  // namespace orvex::platform
