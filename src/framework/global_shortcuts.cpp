#include "framework/global_shortcuts.h"

#include <gtk/gtk.h>
#include <keybinder.h>

#include <cctype>
#include <map>

namespace orvex::framework {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The accelerator each registered shortcut was bound under, by shortcut.
std::map<std::string, std::string>& bound_accelerators() {
  static std::map<std::string, std::string> bound;
  return bound;
}

}  // namespace

Result<std::string> shortcut_accelerator(const std::string& shortcut) {
  static const std::map<std::string, std::string> modifiers = {
      {"ctrl", "<Control>"},        {"control", "<Control>"}, {"commandorcontrol", "<Control>"},
      {"cmdorctrl", "<Control>"},   {"alt", "<Alt>"},         {"option", "<Alt>"},
      {"altgr", "<Mod5>"},          {"shift", "<Shift>"},     {"super", "<Super>"},
      {"meta", "<Super>"},          {"cmd", "<Super>"},       {"command", "<Super>"}};
  static const std::map<std::string, std::string> keys = {
      {"space", "space"},   {"enter", "Return"},   {"return", "Return"}, {"tab", "Tab"},
      {"escape", "Escape"}, {"esc", "Escape"},     {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"up", "Up"},         {"down", "Down"},      {"left", "Left"},     {"right", "Right"},
      {"home", "Home"},     {"end", "End"},        {"pageup", "Page_Up"}, {"pagedown", "Page_Down"},
      {"insert", "Insert"}, {"plus", "plus"},      {"minus", "minus"},   {"comma", "comma"},
      {"period", "period"}, {"slash", "slash"},    {"backquote", "grave"}};
  std::string accel, key;
  std::size_t start = 0;
  std::vector<std::string> parts;
  for (std::size_t i = 0; i <= shortcut.size(); ++i)
    if (i == shortcut.size() || shortcut[i] == '+') {
      parts.push_back(shortcut.substr(start, i - start));
      start = i + 1;
    }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string part = lower(parts[i]);
    bool last = i + 1 == parts.size();
    if (!last) {
      auto m = modifiers.find(part);
      if (m == modifiers.end()) return make_error("invalid shortcut \"" + shortcut + "\": unknown modifier " + parts[i]);
      accel += m->second;
      continue;
    }
    if (auto k = keys.find(part); k != keys.end()) key = k->second;
    else if (part.size() == 1) key = part;
    else if (part.size() > 1 && part[0] == 'f' && std::isdigit(static_cast<unsigned char>(part[1]))) key = "F" + part.substr(1);
    else if (part.rfind("key", 0) == 0 && part.size() == 4) key = part.substr(3);
    else if (part.rfind("digit", 0) == 0 && part.size() == 6) key = part.substr(5);
    else key = parts[i];
  }
  if (key.empty()) return make_error("invalid shortcut \"" + shortcut + "\": no key");
  accel += key;
  guint keyval = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel.c_str(), &keyval, &mods);
  if (keyval == 0) return make_error("invalid shortcut \"" + shortcut + "\": unknown key " + parts.back());
  return accel;
}

GlobalShortcuts::GlobalShortcuts(App& app, ShortcutHandler handler) : app_(app), handler_(std::move(handler)) {}

GlobalShortcuts::~GlobalShortcuts() { unregister_all(); }

Status GlobalShortcuts::register_shortcut(const std::string& shortcut) {
  std::string accel = TRY(shortcut_accelerator(shortcut));
  if (!keybinder_supported())
    return make_error("global shortcuts are not supported on this display (they need an X11 session)");
  static bool initialised = false;
  if (!initialised) {
    keybinder_init();
    initialised = true;
  }
  if (registered_.count(shortcut)) return make_error("shortcut \"" + shortcut + "\" is already registered");
  if (!keybinder_bind(accel.c_str(), &GlobalShortcuts::on_key, this))
    return make_error("shortcut \"" + shortcut + "\" could not be registered: another program may hold it");
  registered_.insert(shortcut);
  bound_accelerators()[accel] = shortcut;
  return ok_status();
}

void GlobalShortcuts::unregister_shortcut(const std::string& shortcut) {
  if (!registered_.erase(shortcut)) return;
  if (auto accel = shortcut_accelerator(shortcut)) {
    keybinder_unbind(accel->c_str(), &GlobalShortcuts::on_key);
    bound_accelerators().erase(*accel);
  }
}

void GlobalShortcuts::unregister_all() {
  while (!registered_.empty()) unregister_shortcut(*registered_.begin());
}

bool GlobalShortcuts::is_registered(const std::string& shortcut) const { return registered_.count(shortcut) > 0; }

void GlobalShortcuts::on_key(const char* keystring, void* data) {
  auto* self = static_cast<GlobalShortcuts*>(data);
  auto& bound = bound_accelerators();
  auto it = bound.find(keystring ? keystring : "");
  if (it == bound.end() || !self->handler_) return;
  // The key grab reports presses only; a release never reaches the handler.
  self->handler_(self->app_, it->second, ShortcutState::Pressed);
}

}  // namespace orvex::framework
