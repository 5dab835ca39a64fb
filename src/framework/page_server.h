// The development build's pages: each request of the application scheme
// answered by the development server, so a changed front-end file reaches
// the windows without building the program again.
#pragma once

#include <string>
#include <string_view>

#include "framework/app.h"

namespace orvex::framework {

// Asks the server (an "http://host:port" origin) for the path with its
// query and answers with its status, content type and body. A server that
// cannot be reached gives a page naming it that tries again by itself each
// second (a page request) or a plain 502 (anything else).
UriSchemeResponse fetch_from_page_server(const std::string& server, const std::string& path_and_query);

// Whether an answer is a page: the policy goes with it.
bool is_page_answer(const UriSchemeResponse& response);

}  // namespace orvex::framework
