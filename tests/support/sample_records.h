// Small records that exercise every rule of the record codecs; the
// differential check against the reference reader declares the same ones.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::json::sample {

struct Subtask {
  std::string id;
  std::string title;
  bool done = false;
};
// No field here carries a flag. The initial value of `done` belongs to the C++ struct alone, and
// the registration does not mark that field as defaulted.
ORVEX_JSON_RECORD(Subtask,
    field("id", &Subtask::id),
    field("title", &Subtask::title),
    field("done", &Subtask::done));

enum class Provider { claude, codex };
ORVEX_JSON_ENUM(Provider, {Provider::claude, "claude"}, {Provider::codex, "codex"});

enum class BoardStatus { todo, in_progress, needs_attention, blocked, done, stopped };
// Each enumerator is tied to its text by its own pair, not by its position, so a new status needs
// a new pair as well.
ORVEX_JSON_ENUM(BoardStatus, {BoardStatus::todo, "todo"}, {BoardStatus::in_progress, "in_progress"},
                {BoardStatus::needs_attention, "needs_attention"}, {BoardStatus::blocked, "blocked"},
                {BoardStatus::done, "done"}, {BoardStatus::stopped, "stopped"});

// The initial values give the plain numbers and the flag a definite value in a fresh object, which
// the defaulted fields need as a starting point for comparison.
struct Kinds {
  std::uint8_t a = 0;
  std::uint16_t b = 0;
  std::uint32_t c = 0;
  std::uint64_t d = 0;
  std::size_t e = 0;
  std::int32_t f = 0;
  std::int64_t g = 0;
  double h = 0;
  std::optional<std::string> o;
  bool flag = false;
  std::vector<std::uint32_t> list;
  std::map<std::string, std::int64_t> map;
  std::optional<Provider> provider;
  std::optional<std::string> tail;
};
// The optionals come in both forms: `o` and `provider` have no flag, while `tail` is also
// defaulted. `e` carries `usize` because on 64-bit Linux its C++ type does not differ from that of
// `d`, so the type alone cannot tell the two apart.
ORVEX_JSON_RECORD(Kinds,
    field("a", &Kinds::a, defaulted),
    field("b", &Kinds::b, defaulted),
    field("c", &Kinds::c, defaulted),
    field("d", &Kinds::d, defaulted),
    field("e", &Kinds::e, defaulted | usize),
    field("f", &Kinds::f, defaulted),
    field("g", &Kinds::g, defaulted),
    field("h", &Kinds::h, defaulted),
    field("o", &Kinds::o),
    field("flag", &Kinds::flag, defaulted),
    field("list", &Kinds::list, defaulted),
    field("map", &Kinds::map, defaulted),
    field("provider", &Kinds::provider),
    field("tail", &Kinds::tail, defaulted));

struct Card {
  std::string id;
};
ORVEX_JSON_STRICT_RECORD(Card, field("id", &Card::id));

struct Holder {
  Subtask sub;
  std::vector<Subtask> subs;
  std::optional<BoardStatus> status;
};
// Subtask is nested both directly and as a list element, and only the list is defaulted. `status`
// is the one field here with `omit_absent`.
ORVEX_JSON_RECORD(Holder,
    field("sub", &Holder::sub),
    field("subs", &Holder::subs, defaulted),
    field("status", &Holder::status, omit_absent));

}  // namespace orvex::json::sample
