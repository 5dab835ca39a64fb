// Typed reading and writing: every type that crosses JSON has a Codec that
// reads it from text (with positions) and from a value tree (without), writes
// it as text and builds it as a tree. Records and enums declare themselves
// once (see record.h); the codecs of plain values live here.
//
//   auto task = TRY(json::from_json<Task>(text));      // from JSON text
//   auto args = TRY(json::from_value<Task>(tree));     // from a value tree
//   std::string out = TRY(json::to_json(task));        // compact text
//   json::Value v = TRY(json::to_value(task));         // tree, keys sorted
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "common/utf8.h"
#include "json/format.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace orvex::json {

// Primary template: a type without a codec fails to compile where it is used.
template <class T, class Enable = void>
struct Codec;

// Builds a tree while remembering the first failure (a path that is not UTF-8).
struct TreeSink {
  // Codec<T>::to_value returns a bare Value and has no other way to report an error, so a failure
  // is noted here while the walk goes on. The entry point to_value looks at `failed` once the
  // whole tree is built.
  bool failed = false;
  std::string failure;
  void fail(std::string message) {
    // A later failure leaves the first message in place.
    if (!failed) failed = true, failure = std::move(message);
  }
};

// --- integers -------------------------------------------------------------------------

template <class T>
constexpr std::string_view integer_name() {
  // The fixed-width names may be aliases of long or of long long, depending on the platform. The
  // type left over is distinct from both 64-bit aliases, so long long and unsigned long long have
  // branches of their own. An integral type that matches no branch, such as char, is called
  // "integer".
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, unsigned long long>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, long long>) return "i64";
  else return "integer";
}

// The name "usize" for a std::size_t field (the same type as u64 here).
inline constexpr std::string_view kUsize = "usize";

// Reading shared by the integer types. The tree and the text reader both reduce their input to a
// Number, and check alone decides whether it fits. `name` only affects messages: a caller passes
// kUsize for a size field, because T cannot tell std::size_t from u64 where they are the same
// type.
template <class T>
struct IntegerCodec {
  // Checks a read number against T's range; the message or empty.
  static std::string check(const Number& n, T& out, std::string_view name) {
    using L = std::numeric_limits<T>;
    switch (n.kind) {
      case Number::Kind::UInt:
        // The maximum of T is never negative, so the cast to 64 unsigned bits keeps its value and
        // the comparison is exact for signed types too. For u8, 300 > 255 gives "invalid value:
        // integer `300`, expected u8".
        if (n.u > static_cast<std::uint64_t>(L::max())) return invalid_value(found_unsigned(n.u), name);
        out = static_cast<T>(n.u);
        return {};
      case Number::Kind::Int:
        // Every Int is refused for an unsigned T without a look at its value, so numbers of zero
        // and above have to arrive as UInt.
        if constexpr (std::is_unsigned_v<T>) {
          return invalid_value(found_signed(n.i), name);
        } else {
          // Only the lower bound is tested, which relies on Int carrying negative numbers. For i8,
          // -129 is below -128 and is refused, while -128 passes.
          if (n.i < static_cast<std::int64_t>(L::min())) return invalid_value(found_signed(n.i), name);
          out = static_cast<T>(n.i);
          return {};
        }
      // A float is refused even when it is whole: 1.0 for a u8 gives "invalid type: floating point
      // `1.0`, expected u8".
      case Number::Kind::Float: return invalid_type(found_float(n.f), name);
    }
    return {};
  }
  static Status read(TextReader& r, T& out, std::string_view name = integer_name<T>()) {
    Number n;
    TRY_STATUS(r.read_number(n, name));
    std::string message = check(n, out, name);
    // The range error goes through the reader, unlike the plain error of the tree overload,
    // because only the reader knows the position in the text.
    if (!message.empty()) return r.fix(r.custom(std::move(message)));
    return ok_status();
  }
  static Status read(const Value& v, T& out, std::string_view name = integer_name<T>()) {
    Number n;
    switch (v.kind()) {
      case Kind::UInt: n.kind = Number::Kind::UInt, n.u = v.as_uint(); break;
      case Kind::Int: n.kind = Number::Kind::Int, n.i = v.as_int(); break;
      case Kind::Float: n.kind = Number::Kind::Float, n.f = v.as_float(); break;
      // Nothing is converted: the string "5" is an invalid type for an integer, as are null and
      // booleans.
      default: return make_error(invalid_type(found(v), name));
    }
    std::string message = check(n, out, name);
    if (!message.empty()) return make_error(std::move(message));
    return ok_status();
  }
};

// bool counts as integral in C++, so it is excluded here and has its own codec, which accepts no
// numbers.
template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> : IntegerCodec<T> {
  static std::string expecting() { return std::string(integer_name<T>()); }
  static void write(Writer& w, const T& v) {
    if constexpr (std::is_unsigned_v<T>) w.uint(v);
    else w.sint(v);
  }
  static Value to_value(const T& v, TreeSink&) { return Value(v); }
};

// --- scalars ----------------------------------------------------------------------------

template <>
struct Codec<bool> {
  static std::string expecting() { return "a boolean"; }
  static Status read(TextReader& r, bool& out) { return r.read_bool(out); }
  static Status read(const Value& v, bool& out) {
    // Numbers do not stand in for booleans: 1 gives "invalid type: integer `1`, expected a
    // boolean".
    if (!v.is_bool()) return make_error(invalid_type(found(v), "a boolean"));
    out = v.as_bool();
    return ok_status();
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
  static Value to_value(bool v, TreeSink&) { return Value(v); }
};

template <>
struct Codec<double> {
  static std::string expecting() { return "f64"; }
  static Status read(TextReader& r, double& out) { return r.read_f64(out); }
  static Status read(const Value& v, double& out) {
    // Any kind of number will do, so an integer 3 in the tree reads as 3.0.
    if (!v.is_number()) return make_error(invalid_type(found(v), "f64"));
    out = v.as_double();
    return ok_status();
  }
  static void write(Writer& w, double v) { w.number(v); }
  // JSON has no NaN or infinity, so they become null, as they do in the writer. A plain double
  // does not read null back, but std::optional<double> takes it as absent.
  static Value to_value(double v, TreeSink&) { return std::isfinite(v) ? Value(v) : Value(); }
};

template <>
struct Codec<std::string> {
  static std::string expecting() { return "a string"; }
  static Status read(TextReader& r, std::string& out) { return r.read_string(out); }
  static Status read(const Value& v, std::string& out) {
    const std::string* s = v.if_string();
    if (!s) return make_error(invalid_type(found(v), "a string"));
    out = *s;
    return ok_status();
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static Value to_value(const std::string& v, TreeSink&) { return Value(v); }
};

template <>
struct Codec<std::filesystem::path> {
  static std::string expecting() { return "path string"; }
  static Status read(TextReader& r, std::filesystem::path& out) {
    std::string s;
    TRY_STATUS(r.read_string(s, "path string"));
    out = std::move(s);
    return ok_status();
  }
  static Status read(const Value& v, std::filesystem::path& out) {
    const std::string* s = v.if_string();
    if (!s) return make_error(invalid_type(found(v), "path string"));
    out = *s;
    return ok_status();
  }
  static void write(Writer& w, const std::filesystem::path& v) {
    // Binding native() to a std::string needs a platform whose paths are made of char, as on POSIX
    // systems. The bytes are checked first because such a path may hold any bytes, while JSON text
    // has to be UTF-8.
    const std::string& s = v.native();
    if (!is_valid_utf8(s)) {
      w.fail(std::string(msg::kPathNotUtf8));
      // The null fills the place of the value, so that a key or array slot already begun is
      // completed. The failure noted just before is what to_json looks for through w.status().
      w.null();
      return;
    }
    w.string(s);
  }
  static Value to_value(const std::filesystem::path& v, TreeSink& sink) {
    if (!is_valid_utf8(v.native())) {
      sink.fail(std::string(msg::kPathNotUtf8));
      // A placeholder only: the entry point to_value returns the sink's failure instead of the
      // tree.
      return Value();
    }
    return Value(v.native());
  }
};

// Any JSON value, kept as a tree.
template <>
struct Codec<Value> {
  static std::string expecting() { return "any valid JSON value"; }
  static Status read(TextReader& r, Value& out) { return r.read_value(out); }
  static Status read(const Value& v, Value& out) {
    out = v;
    return ok_status();
  }
  static void write(Writer& w, const Value& v) { w.value(v); }
  static Value to_value(const Value& v, TreeSink&) { return v; }
};

// --- optional ---------------------------------------------------------------------------

// Null (and, in a record, a missing key) is absent.
template <class T>
struct Codec<std::optional<T>> {
  static std::string expecting() { return "option"; }
  static Status read(TextReader& r, std::optional<T>& out) {
    // Null is tried first, and anything else is left to T's codec. A wrong type is therefore
    // reported with T's own expectation, such as "a string", and not with "option". For an
    // optional vector, null is absent while [] is present and empty.
    if (TRY(r.read_null())) {
      out.reset();
      return ok_status();
    }
    // T has to be default constructible. Reading into a local value leaves `out` unchanged when
    // T's codec fails.
    T value{};
    TRY_STATUS(Codec<T>::read(r, value));
    out = std::move(value);
    return ok_status();
  }
  static Status read(const Value& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return ok_status();
    }
    T value{};
    TRY_STATUS(Codec<T>::read(v, value));
    out = std::move(value);
    return ok_status();
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) Codec<T>::write(w, *v);
    else w.null();
  }
  static Value to_value(const std::optional<T>& v, TreeSink& sink) {
    return v ? Codec<T>::to_value(*v, sink) : Value();
  }
};

// --- sequences and maps ------------------------------------------------------------------

template <class Seq, class Elem>
struct SequenceCodec {
  static std::string expecting() { return "a sequence"; }
  static Status read(TextReader& r, Seq& out) {
    TRY_STATUS(r.begin_seq("a sequence"));
    Seq items;
    // Inside the lambda, TRY and TRY_STATUS return from the lambda only. That way end_seq is
    // reached, and told the outcome, even when an element fails; a direct return from read would
    // skip it.
    Status inner = [&]() -> Status {
      bool first = true;
      while (TRY(r.seq_next(first))) {
        Elem item{};
        TRY_STATUS(Codec<Elem>::read(r, item));
        add(items, std::move(item));
      }
      return ok_status();
    }();
    TRY_STATUS(r.end_seq(std::move(inner)));
    // Assigned last, so a failure in any element or at the end of the list leaves the caller's
    // sequence as it was.
    out = std::move(items);
    return ok_status();
  }
  static Status read(const Value& v, Seq& out) {
    const Array* a = v.if_array();
    if (!a) return make_error(invalid_type(found(v), "a sequence"));
    Seq items;
    for (const Value& e : *a) {
      Elem item{};
      // The first element that fails ends the read, and `out` keeps its old contents.
      TRY_STATUS(Codec<Elem>::read(e, item));
      add(items, std::move(item));
    }
    out = std::move(items);
    return ok_status();
  }
  static void write(Writer& w, const Seq& v) {
    w.begin_array();
    for (const auto& e : v) Codec<Elem>::write(w, e);
    w.end_array();
  }
  static Value to_value(const Seq& v, TreeSink& sink) {
    Array a;
    a.reserve(v.size());
    // An element that fails still takes its slot, and the elements after it are converted as well;
    // the failure waits in the sink.
    for (const auto& e : v) a.push_back(Codec<Elem>::to_value(e, sink));
    return Value(std::move(a));
  }

 private:
  // These two overloads limit Seq to a vector or a set of Elem. From [3,1,3] a vector keeps all
  // three elements in order.
  static void add(std::vector<Elem>& items, Elem&& e) { items.push_back(std::move(e)); }
  // A set drops repeats without an error, so [3,1,3] becomes {1,3}.
  static void add(std::set<Elem>& items, Elem&& e) { items.insert(std::move(e)); }
};

template <class T>
struct Codec<std::vector<T>> : SequenceCodec<std::vector<T>, T> {};

// An ordered set: written in ascending order.
template <class T>
struct Codec<std::set<T>> : SequenceCodec<std::set<T>, T> {};

// Reads and writes both kinds of string-keyed map. Reading builds a local map first and replaces
// `out` only after everything succeeded.
template <class Map, class T>
struct MapCodec {
  static std::string expecting() { return "a map"; }
  static Status read(TextReader& r, Map& out) {
    TRY_STATUS(r.begin_map("a map"));
    Map items;
    // As in SequenceCodec, the lambda keeps errors from jumping over end_map.
    Status inner = [&]() -> Status {
      bool first = true;
      std::string key;
      while (TRY(r.map_next_key(first, key))) {
        // The colon has to be consumed between the key and its value, before T's codec starts to
        // read.
        TRY_STATUS(r.map_colon());
        T item{};
        TRY_STATUS(Codec<T>::read(r, item));
        // The last of several equal keys wins: {"a":1,"a":2} gives a = 2. The key is copied, not
        // moved, because the same string is handed to map_next_key again.
        items.insert_or_assign(key, std::move(item));
      }
      return ok_status();
    }();
    TRY_STATUS(r.end_map(std::move(inner)));
    out = std::move(items);
    return ok_status();
  }
  static Status read(const Value& v, Map& out) {
    const Object* o = v.if_object();
    if (!o) return make_error(invalid_type(found(v), "a map"));
    Map items;
    for (const Member& m : *o) {
      T item{};
      TRY_STATUS(Codec<T>::read(m.value, item));
      items.insert_or_assign(m.key, std::move(item));
    }
    out = std::move(items);
    return ok_status();
  }
  // Keys in ascending order, whatever the map keeps.
  static void write(Writer& w, const Map& v) {
    w.begin_object();
    // A std::map already iterates in ascending key order, so only the other map needs sorting.
    if constexpr (std::is_same_v<Map, std::map<std::string, T>>) {
      for (const auto& [k, e] : v) {
        w.key(k);
        Codec<T>::write(w, e);
      }
    } else {
      // Pointers are sorted so that no key or value is copied; they stay valid because `v` does
      // not change meanwhile. Keys compare byte by byte, so "10" comes before "9" and "B" before
      // "a". The output then does not depend on hash order.
      std::vector<const typename Map::value_type*> sorted;
      for (const auto& kv : v) sorted.push_back(&kv);
      std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a->first < b->first; });
      for (const auto* kv : sorted) {
        w.key(kv->first);
        Codec<T>::write(w, kv->second);
      }
    }
    w.end_object();
  }
  static Value to_value(const Map& v, TreeSink& sink) {
    std::vector<Member> members;
    for (const auto& [k, e] : v) members.push_back(Member{k, Codec<T>::to_value(e, sink)});
    // An unordered map yields its members in no particular order, hence from_unsorted.
    return Value(Object::from_unsorted(std::move(members)));
  }
};

template <class T>
struct Codec<std::map<std::string, T>> : MapCodec<std::map<std::string, T>, T> {};
template <class T>
struct Codec<std::unordered_map<std::string, T>> : MapCodec<std::unordered_map<std::string, T>, T> {};

// --- entry points ---------------------------------------------------------------------------

// Reads a whole text as T; only whitespace may follow.
template <class T>
Result<T> from_json(std::string_view text) {
  TextReader r(text);
  T out{};
  TRY_STATUS(Codec<T>::read(r, out));
  // Must follow the read: without it, a text such as "1 x" would be accepted as 1.
  TRY_STATUS(r.finish());
  return out;
}

template <class T>
Result<T> from_value(const Value& v) {
  T out{};
  // T's codec may fail halfway through, but then the error is returned and `out` is dropped.
  TRY_STATUS(Codec<T>::read(v, out));
  return out;
}

template <class T>
Result<std::string> to_json(const T& v) {
  std::string out;
  Writer w(out);
  Codec<T>::write(w, v);
  // Codec<T>::write returns nothing, so the writer's status is the only sign of a failure. Without
  // this check, text holding a placeholder null would pass as a success.
  TRY_STATUS(w.status());
  return out;
}

// Line breaks and two spaces of indentation; records keep their field order.
template <class T>
Result<std::string> to_pretty_json(const T& v) {
  std::string out;
  // The second argument turns on the indented layout; the codecs make the same calls for both
  // layouts.
  Writer w(out, true);
  Codec<T>::write(w, v);
  TRY_STATUS(w.status());
  return out;
}

// A tree: object keys come out in ascending order when it is written.
template <class T>
Result<Value> to_value(const T& v) {
  TreeSink sink;
  Value out = Codec<T>::to_value(v, sink);
  // Checked only after the whole tree is built, since the codecs do not stop at a failure.
  if (sink.failed) return make_error(sink.failure);
  return out;
}

}  // namespace orvex::json
