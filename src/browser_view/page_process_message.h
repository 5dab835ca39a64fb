// The one message the browser panes' web-process extension sends: the name
// of a WebKitUserMessage whose parameter is the sending process's pid (a
// GVariant of type "u"), sent to a web view when a page is made for it.
#pragma once

namespace orvex::browser_view {

inline constexpr const char* kPageProcessMessage = "orvex.pageProcess";

// The folder, beside the program's own files, that holds the extension; its
// library's file name in it.
inline constexpr const char* kWebExtensionFolder = "web-extensions";
inline constexpr const char* kPageProcessExtension = "liborvex-page-process.so";

}  // namespace orvex::browser_view
