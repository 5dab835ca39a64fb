/*
 * Assembles the fixed description of the program and the text of its pages' security policies.
 * build_context copies the identity constants, parses the version, takes the main window's
 * settings and lowers its visibility for a start at login, then points at the caller's asset
 * table. Both policy functions feed one template, which walks a single directive list and differs
 * only in where the script hashes come from and whether development sources are added. Nothing
 * here keeps state between calls.
 */
#include "app_services/context.h"

#include "app_services/launch_args.h"
#include "common/process_args.h"

#include <cctype>

namespace orvex::app {

namespace {

// Accepts "0" but not "01", and no sign or space. On failure out may hold a partial value, so
// callers must drop it.
bool parse_number(std::string_view s, unsigned long& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  out = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // Checked before multiplying: at or below this bound, out * 10 + 9 still fits, so the next
    // line cannot wrap around.
    if (out > (~0ul - 9) / 10) return false;
    out = out * 10 + static_cast<unsigned long>(c - '0');
  }
  return true;
}

// Walks the dot-separated parts; an empty part fails, so "a..b" and "a." are both refused.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
      if (!std::isdigit(static_cast<unsigned char>(c))) all_digits = false;
    }
    // With the numeric rule "rc.01" fails while "rc.0" and "rc.0a" pass; build metadata is checked
    // without it, so "+01" is allowed.
    if (numeric_rule && all_digits && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemanticVersion> parse_semver(std::string_view text) {
  auto bad = [&] { return make_error("invalid version `" + std::string(text) + "`"); };
  SemanticVersion v;
  std::string_view core = text;
  // The build part is cut off before the search for a dash, since it may contain dashes itself:
  // "1.0.0+a-b" has no pre-release.
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return bad();
    core = core.substr(0, plus);
  }
  // Splits at the first dash, so later ones stay in the pre-release: "0.16.0-local79" leaves
  // "0.16.0" and "local79".
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true)) return bad();
    core = core.substr(0, dash);
  }
  std::size_t d1 = core.find('.');
  std::size_t d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  // Exactly two dots must remain; with none, d2 takes over npos from d1 and fails here too.
  if (d2 == std::string_view::npos || core.find('.', d2 + 1) != std::string_view::npos) return bad();
  if (!parse_number(core.substr(0, d1), v.major) || !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(core.substr(d2 + 1), v.patch))
    return bad();
  return v;
}

framework::WindowConfig main_window_config() {
  framework::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.width = 1200;
  w.height = 800;
  // The same minimum as k_normal_min_width and k_normal_min_height in zen_window.h,
  // zen_window_exit's defaults; keep the two in step.
  w.min_width = 720;
  w.min_height = 520;
  w.resizable = true;
  w.decorations = false;
  w.transparent = true;
  w.visible = true;
  w.focused = true;
  return w;
}

Result<AppContext> build_context(const framework::AssetTable& assets) {
  AppContext ctx;
  ctx.product_name = std::string(kProductName);
  ctx.executable_name = std::string(kExecutableName);
  ctx.version = std::string(kVersion);
  // A malformed kVersion ends the build here with parse_semver's error.
  ctx.package_version = TRY(parse_semver(ctx.version));
  ctx.identifier = std::string(kIdentifier);
  framework::WindowConfig main = main_window_config();
  // Started at login, the main window is built hidden: shown first and hidden
  // at the end of set-up, it could reach the screen meanwhile.
  if (launched_by_autostart(process_args())) main.visible = main.focused = false;
  ctx.windows.push_back(std::move(main));
  // Only the address is kept, so the table must outlive the context.
  ctx.assets = &assets;
  return ctx;
}

namespace {

// The policy's directives in their fixed order: script-src gains the given
// hashes, connect-src the development server's sources in the development
// build, and media-src the loopback media origin admitted videos play from.
template <class Hashes>
std::string build_policy(const Hashes& script_hashes, bool development, std::string_view media_origin) {
  static const char* const directives[] = {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' asset: http://asset.localhost https://asset.localhost data: blob: "
      "https://avatars.githubusercontent.com https://uploads.linear.app https://lh3.googleusercontent.com",
      "font-src 'self' data:",
      "connect-src ipc: http://ipc.localhost https://ipc.localhost asset: http://asset.localhost "
      "https://asset.localhost blob:",
      "media-src 'self' asset: http://asset.localhost https://asset.localhost blob:",
      "object-src 'none'",
      "base-uri 'self'",
      "frame-src orvoartifact: http://orvoartifact.localhost",
  };
  static constexpr std::string_view kDevelopmentSources =
      " http://localhost:1420 ws://localhost:1420 http://127.0.0.1:1420 ws://127.0.0.1:1420";
  std::string out;
  for (const char* d : directives) {
    const std::string_view directive(d);
    if (!out.empty()) out += "; ";
    if (development && directive.substr(0, 12) == "connect-src ") {
      // The development sources go in just before the closing " blob:", so that directive must
      // keep this ending.
      const std::size_t blob = directive.rfind(" blob:");
      out += directive.substr(0, blob);
      out += kDevelopmentSources;
      out += directive.substr(blob);
    } else {
      out += directive;
    }
    // Compares the whole directive, so editing its text in the list without changing it here would
    // silently drop the hashes.
    if (directive == "script-src 'self'")
      for (std::string_view hash : script_hashes) {
        out += ' ';
        out += hash;
      }
    if (!media_origin.empty() && directive.substr(0, 10) == "media-src ") {
      out += ' ';
      out += media_origin;
    }
  }
  return out;
}

}  // namespace

std::string page_security_policy(const framework::AssetTable& assets, std::string_view page_path,
                                 std::string_view media_origin) {
  return build_policy(assets.script_hashes_for_page(page_path), false, media_origin);
}

std::string development_page_security_policy(const std::vector<std::string>& script_hashes,
                                             std::string_view media_origin) {
  return build_policy(script_hashes, true, media_origin);
}

}  // namespace orvex::app
