// Script hashes as a content-security policy names them: the build takes
// them of the embedded pages and scripts, and the development build of each
// page the development server sends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex::framework {

// "'sha256-{base64 of the digest}'", the source form of a script hash.
std::string script_hash(std::string_view bytes);

// Hashes of the inline scripts of a page, in page order: the text between
// the tags of every script element without a src attribute.
std::vector<std::string> inline_script_hashes(std::string_view html);

}  // namespace orvex::framework
