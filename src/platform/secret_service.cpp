/*
 * Stores, finds and clears passwords through libsecret's blocking calls, under two schemas. The
 * secret_* functions key an item by one "entry" attribute, while the shared_secret_* functions use
 * service, username and a fixed target. Both families copy their arguments into terminated
 * strings, make one call and turn a GError into an Error through failure(). Since the calls block
 * until the secret service answers, they hold up the calling thread.
 */
#include "platform/secret_service.h"

#include <libsecret/secret.h>

namespace orvex::platform {

namespace {

const SecretSchema* schema() {
  // Static because callers get a pointer to it; the attribute list ends at the null name.
  static const SecretSchema s = {
      "com.orvex.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Takes ownership of the error: its message is copied before it is freed, so callers must not
// touch it afterwards. A null error gives the general text alone.
Error failure(GError* error) {
  std::string message(kNoSecretService);
  if (error && error->message) message += std::string(": ") + error->message;
  if (error) g_error_free(error);
  return make_error(std::move(message));
}

// DONT_MATCH_NAME makes searches go by the attributes alone, so items saved under another schema
// name are found too.
const SecretSchema* shared_schema() {
  static const SecretSchema s = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

constexpr const char* kSharedTarget = "default";

}  // namespace

Status shared_secret_store(std::string_view service, std::string_view username, std::string_view secret) {
  GError* error = nullptr;
  // A string_view need not end in a NUL, which the C calls rely on, hence the copies.
  std::string sv(service), u(username), v(secret);
  std::string label = "keyring entry for target '" + std::string(kSharedTarget) + "', service '" + sv + "', user '" + u + "'";
  // Attributes are passed as name and value pairs closed by a null pointer. "application" is
  // written here but left out of lookup and clear, so those also match items that carry another
  // value or none.
  gboolean ok = secret_password_store_sync(shared_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr,
                                           &error, "service", sv.c_str(), "username", u.c_str(), "target", kSharedTarget,
                                           "application", "rust-keyring", nullptr);
  if (!ok || error) return failure(error);
  return ok_status();
}

Result<std::optional<std::string>> shared_secret_lookup(std::string_view service, std::string_view username) {
  GError* error = nullptr;
  std::string sv(service), u(username);
  gchar* value = secret_password_lookup_sync(shared_schema(), nullptr, &error, "service", sv.c_str(), "username",
                                             u.c_str(), "target", kSharedTarget, nullptr);
  if (error) return failure(error);
  // Null without an error means that no item matched, which is an empty success and not a failure.
  if (!value) return std::optional<std::string>();
  std::string out(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

Status shared_secret_clear(std::string_view service, std::string_view username) {
  GError* error = nullptr;
  std::string sv(service), u(username);
  // The result is ignored because it is also false when nothing matched; only a set error counts,
  // so clearing an absent item succeeds.
  secret_password_clear_sync(shared_schema(), nullptr, &error, "service", sv.c_str(), "username", u.c_str(), "target",
                             kSharedTarget, nullptr);
  if (error) return failure(error);
  return ok_status();
}

// The entry alone identifies the item, and the label is just its display text. Storing again under
// the same entry replaces the earlier secret.
Status secret_store(std::string_view entry, std::string_view label, std::string_view secret) {
  GError* error = nullptr;
  std::string e(entry), l(label), v(secret);
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, l.c_str(), v.c_str(), nullptr,
                                           &error, "entry", e.c_str(), nullptr);
  if (!ok || error) return failure(error);
  return ok_status();
}

Result<std::optional<std::string>> secret_lookup(std::string_view entry) {
  GError* error = nullptr;
  std::string e(entry);
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "entry", e.c_str(), nullptr);
  if (error) return failure(error);
  if (!value) return std::optional<std::string>();
  std::string out(value);
  // The buffer belongs to libsecret's allocator and must be released with its own function, after
  // the copy above.
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

Status secret_clear(std::string_view entry) {
  GError* error = nullptr;
  std::string e(entry);
  // As in shared_secret_clear, an entry that doesn't exist counts as cleared.
  secret_password_clear_sync(schema(), nullptr, &error, "entry", e.c_str(), nullptr);
  if (error) return failure(error);
  return ok_status();
}

}  // namespace orvex::platform
