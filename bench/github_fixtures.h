// Generated GitHub answers shared by the GitHub benchmarks: review prose,
// time stamps and a 20 MB `gh issue list --json` row list.
#pragma once

#include <random>
#include <string>

#include "json/writer.h"

namespace orvex::bench {

using orvex::json::Writer;

// Text of about `len` bytes: review prose with the odd quote, escape and
// accented word that real bodies carry.
inline std::string prose(std::mt19937& rng, std::size_t len) {
  static const char* words[] = {"the", "check", "fails", "on", "main", "because", "`parse()`", "returns", "early",
                                "déjà", "vu", "\"quoted\"", "C:\\path", "line\nbreak", "👍", "LGTM", "nit:"};
  std::string out;
  while (out.size() < len) out += std::string(words[rng() % 17]) + " ";
  return out;
}

inline std::string stamp(std::mt19937& rng) {
  return "2026-" + std::to_string(10 + rng() % 3) + "-1" + std::to_string(rng() % 10) + "T12:" +
         std::to_string(10 + rng() % 50) + ":00Z";
}

// gh's issue rows with the fields the issue list asks for, labels carrying
// the extra keys gh adds (id, description).
inline const std::string& gh_list() {
  static const std::string doc = [] {
    std::mt19937 rng(5);
    std::string out;
    Writer w(out);
    w.begin_array();
    for (int n = 1; out.size() < 20u * 1024 * 1024; ++n) {
      w.begin_object();
      w.key("number"), w.sint(n);
      w.key("title"), w.string(prose(rng, 40 + rng() % 60));
      w.key("url"), w.string("https://github.com/orvex/orvex/issues/" + std::to_string(n));
      w.key("state"), w.string(n % 5 ? "OPEN" : "CLOSED");
      w.key("stateReason"), w.string(n % 5 ? "" : "COMPLETED");
      w.key("createdAt"), w.string(stamp(rng));
      w.key("updatedAt"), w.string(stamp(rng));
      w.key("labels"), w.begin_array();
      for (unsigned l = 0; l < rng() % 4; ++l) {
        w.begin_object();
        w.key("id"), w.string("LA_kwDOAbc" + std::to_string(rng()));
        w.key("name"), w.string(l % 2 ? "bug" : "needs triage");
        w.key("description"), w.string("Something is not working as it should");
        w.key("color"), w.string("d73a4a");
        w.end_object();
      }
      w.end_array();
      w.key("assignees"), w.begin_array();
      for (unsigned a = 0; a < rng() % 3; ++a) {
        w.begin_object();
        w.key("id"), w.string("MDQ6VXNlcj" + std::to_string(rng()));
        w.key("login"), w.string("user-" + std::to_string(rng() % 500));
        w.key("name"), w.string("A Person");
        w.end_object();
      }
      w.end_array();
      w.end_object();
    }
    w.end_array();
    return out;
  }();
  return doc;
}

}  // namespace orvex::bench
