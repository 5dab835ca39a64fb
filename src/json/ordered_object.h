// One JSON object read as its members in text order, each value kept as the
// raw text it was written with, so that a file another program owns can be
// changed in one member and written back with the rest untouched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvex::json {

class OrderedJsonObject {
 public:
  struct Member {
    std::string key;  // unescaped
    std::string raw;  // the value's text, white space around it excluded
  };

  // The text must hold one object and nothing after it but white space; a
  // repeated key fails with "duplicate key".
  static Result<OrderedJsonObject> parse(std::string_view text);

  const std::vector<Member>& members() const { return members_; }
  // The raw value of a member; nullptr when missing.
  const std::string* find(std::string_view key) const;
  // Replaces a member's raw value in place, or appends the member.
  void set(std::string key, std::string raw);

 private:
  std::vector<Member> members_;
};

}  // namespace orvex::json
