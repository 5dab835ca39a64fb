// Where a page of the program may go. Top-level navigation and new windows
// stay on the program's own pages; a link the user follows to an outside
// address goes to the desktop's handler (the opener's rules), never into the
// webview; asset-scheme files are never a page of their own. The frames of a
// program page may load the schemes the program serves to frames, and only
// those.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orvex::framework {

enum class NavigationVerdict {
  Allow,        // load it in the webview
  OpenOutside,  // hand it to the desktop's handler and stay
  Refuse,       // stay where the page is
  Download,     // save it as a download (a file the program's own page made)
};

struct NavigationRequest {
  std::string_view uri;
  bool user_gesture = false;  // the user clicked or pressed a key for it
  // The address the program itself asked the window to load last (a page of
  // its own, or the address a test opened it with).
  std::string_view program_load;
  bool automation = false;  // started for WebDriver ("--automation")
  // Schemes whose pages the frames inside the program's own pages may show
  // (artifact pages), and whether the webview shows such a page now.
  std::span<const std::string> frame_schemes = {};
  bool on_own_page = false;
};

NavigationVerdict navigation_verdict(const NavigationRequest& request);

}  // namespace orvex::framework
