// What a phone sends to enroll: the proof that it holds the key of its
// certificate, signed over the provisional identity's fingerprint.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "records/phone_link_records.h"

namespace orvex::mobile_link::test {

// Base64 of the DER ECDSA P-256 SHA-256 signature by `phone`'s key over
// "orvex-mobile-enroll/v1:" + `challenge`.
Result<std::string> enrollment_proof(const records::Identity& phone, std::string_view challenge);

// A PEM block of Base64 DER text, 64 characters a line.
std::string pem_text(const char* label, const std::string& base64);

}  // namespace orvex::mobile_link::test
