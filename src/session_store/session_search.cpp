// Finding conversations by what was said in them, and the folder variants
// under which a project's sessions may be stored.
#include "session_store/session_store.h"

namespace orvex::session_store {

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::vector<std::string> project_cwd_variants(std::string_view folder) {
  std::string_view trimmed = trim_unicode(folder);
  std::vector<std::string> out;
  if (trimmed.empty()) return out;
  bool drive_root = trimmed.size() >= 2 && trimmed.size() <= 3 && is_ascii_letter(trimmed[0]) && trimmed[1] == ':' &&
                    (trimmed.size() == 2 || is_sep(trimmed[2]));
  std::string shortened(trimmed);
  if (!drive_root) {
    while (!shortened.empty() && is_sep(shortened.back())) shortened.pop_back();
  }
  std::string forward = shortened, back = shortened;
  for (auto& c : forward) if (c == '\\') c = '/';
  for (auto& c : back) if (c == '/') c = '\\';
  out.push_back(forward);
  if (back != forward) out.push_back(back);
  if (shortened.size() > 1 && trimmed.size() >= 2 && is_ascii_letter(trimmed[0]) && trimmed[1] == ':') {
    char letter = trimmed[0];
    char other = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A')
                                                  : static_cast<char>(letter - 'A' + 'a');
    for (const auto& form : {forward, back}) {
      std::string variant = std::string(1, other) + form.substr(1);
      bool present = false;
      for (const auto& v : out) present |= v == variant;
      if (!present) out.push_back(variant);
    }
  }
  return out;
}

}  // namespace orvex::session_store
