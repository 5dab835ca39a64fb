// The web page of an "html" artifact, served on the "orvoartifact" scheme to
// the sandboxed frames of the program's pages. The answer locks the page down
// (no connections, no nested frames, no forms) and carries a small script of
// ours that takes the program's theme and reports the page's height and the
// links the user clicks to the window around the frame.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"

namespace orvex::session_store {
class SessionStore;
}

namespace orvex::artifacts {

inline constexpr const char* kArtifactScheme = "orvoartifact";

inline constexpr const char* kArtifactPagePolicy =
    "sandbox allow-scripts; default-src 'none'; script-src 'unsafe-inline' https:; style-src 'unsafe-inline' "
    "https:; img-src data: blob: https:; font-src data: https:; media-src data: blob: https:; worker-src blob:; "
    "connect-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'";

// The script element put into every page.
std::string_view artifact_page_script();

// Where in `text` (already lower-cased) the start tag opening with `needle`
// ("<head" or "<html") ends: the index just past its ">". A longer tag name
// such as "<header" does not count.
std::optional<std::size_t> find_tag_end(std::string_view text, std::string_view needle);

// Where the script goes in a page body: after the head start tag, else after
// the html start tag, else after a leading doctype, else at the start. Tag
// names match in any letter case.
std::size_t artifact_script_position(std::string_view body);

// The answer for a request path ("/{id}", query ignored): the page of an
// "html" artifact, or an empty 404 without headers for everything else (a
// malformed id, no store, a failed read, no such artifact, a document).
// Holds the store's writer only for the one read.
framework::UriSchemeResponse artifact_page_response(session_store::SessionStore* store, std::string_view path);

}  // namespace orvex::artifacts
