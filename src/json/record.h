// Declaring records and enums once. A declaration lists, in order, each
// field's key, member and presence; the record then reads from text and from
// a value tree (object and array form) and writes as text and as a tree.
//
//   struct Subtask { std::string id; std::string title; bool done = false; };
//   ORVEX_JSON_RECORD(Subtask,
//       json::field("id", &Subtask::id),
//       json::field("title", &Subtask::title),
//       json::field("done", &Subtask::done, json::defaulted));
//
// Presence: a plain member is required; a std::optional member is optional
// (a missing key or null leaves it absent); `defaulted` lets the key be missing
// and keeps the member's initial value (null is then a wrong type). An
// optional member flagged `defaulted` may also be left off the end of the
// array form. Writing: fields in declaration order; an absent optional is
// null unless `omit_absent`; `omit_false`, `omit_empty` and `omit_when(f)` leave
// a key out under their condition.
//
//   enum class Provider { claude, codex };
//   ORVEX_JSON_ENUM(Provider, {Provider::claude, "claude"}, {Provider::codex, "codex"});
//
// A record may keep which keys a read met, to tell a key left out from one
// sent as null (a partial update keeps what it did not name):
//
//   struct Edit { std::optional<std::string> note; json::SentKeys sent; };
//   ORVEX_JSON_RECORD_WITH_SENT_KEYS(Edit, &Edit::sent, json::field("note", &Edit::note));
//
// The kept keys are not a field: they are never written and never read.
//
// The name in messages is the type's name as written in the macro;
// ORVEX_JSON_RECORD_NAMED / ORVEX_JSON_ENUM_NAMED take it explicitly. Both
// macros go in the namespace of the type (they are found by argument-dependent
// lookup).
#pragma once

#include <array>
#include <bitset>
#include <tuple>
#include <utility>

#include "json/codec.h"

namespace orvex::json {

// Field flags.
inline constexpr unsigned defaulted = 1;    // a missing key keeps the initial value
inline constexpr unsigned omit_absent = 2;  // an absent optional is left out when written
inline constexpr unsigned omit_false = 4;   // a false bool is left out
inline constexpr unsigned omit_empty = 8;   // an empty string or container is left out
inline constexpr unsigned usize = 16;       // an integer named "usize" in messages

template <class C, class M>
struct Field {
  using Record = C;
  using Member = M;
  std::string_view key;
  M C::*member;
  unsigned flags = 0;
  bool (*omit)(const M&) = nullptr;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member, unsigned flags = 0) {
  return Field<C, M>{key, member, flags, nullptr};
}

// A field left out when `omit(value)` is true.
template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member, unsigned flags, bool (*omit)(const M&)) {
  return Field<C, M>{key, member, flags, omit};
}

// The keys of a record that one read met (object form), or the fields its
// array form gave. Keys are the record's own field keys. A record built in
// code, not read, counts as having every key.
class SentKeys {
 public:
  bool has(std::string_view key) const {
    if (!read_) return true;
    for (std::string_view k : keys_)
      if (k == key) return true;
    return false;
  }
  // Starts the record of one read.
  void begin_read() {
    read_ = true;
    keys_.clear();
  }
  void add(std::string_view key) {
    read_ = true;
    for (std::string_view k : keys_)
      if (k == key) return;
    keys_.push_back(key);
  }

 private:
  bool read_ = false;
  std::vector<std::string_view> keys_;
};

template <class C, class... F>
struct RecordDesc {
  std::string_view name;
  std::tuple<F...> fields;
  bool deny_unknown = false;
  SentKeys C::*sent_keys = nullptr;
  // Unknown keys fail with "unknown field" instead of being skipped.
  constexpr RecordDesc deny_unknown_fields() const {
    RecordDesc copy = *this;
    copy.deny_unknown = true;
    return copy;
  }
  // Every read records the keys it met in `member`.
  constexpr RecordDesc keeping_sent_keys(SentKeys C::*member) const {
    RecordDesc copy = *this;
    copy.sent_keys = member;
    return copy;
  }
};

template <class C, class... F>
constexpr RecordDesc<C, F...> record(std::string_view name, F... fields) {
  static_assert((std::is_same_v<typename F::Record, C> && ...), "fields of another record");
  return RecordDesc<C, F...>{name, std::tuple<F...>(fields...), false, nullptr};
}

template <class E, std::size_t N>
struct EnumDesc {
  std::string_view name;
  std::array<std::pair<E, std::string_view>, N> variants;
};

template <class E, std::size_t N>
constexpr EnumDesc<E, N> enumeration(std::string_view name,
                                     const std::pair<E, std::string_view> (&variants)[N]) {
  EnumDesc<E, N> d{name, {}};
  for (std::size_t i = 0; i < N; ++i) d.variants[i] = variants[i];
  return d;
}

template <class T>
concept DescribedRecord = requires { orvex_json_record(static_cast<const T*>(nullptr)); };
template <class T>
concept DescribedEnum = requires { orvex_json_enum(static_cast<const T*>(nullptr)); };

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class Src, class M>
Status read_member(Src& src, M& m, unsigned flags) {
  if constexpr (is_optional<M>::value) {
    if constexpr (std::is_same_v<std::remove_const_t<Src>, TextReader>) {
      if (TRY(src.read_null())) {
        m.reset();
        return ok_status();
      }
    } else {
      if (src.is_null()) {
        m.reset();
        return ok_status();
      }
    }
    typename M::value_type inner{};
    TRY_STATUS(read_member(src, inner, flags));
    m = std::move(inner);
    return ok_status();
  } else if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) {
    if (flags & usize) return IntegerCodec<M>::read(src, m, kUsize);
    return Codec<M>::read(src, m);
  } else {
    return Codec<M>::read(src, m);
  }
}

template <class F>
bool omitted(const F& f, const typename F::Member& m) {
  using M = typename F::Member;
  if constexpr (is_optional<M>::value) {
    if ((f.flags & omit_absent) && !m) return true;
  }
  if constexpr (std::is_same_v<M, bool>) {
    if ((f.flags & omit_false) && !m) return true;
  }
  if constexpr (requires { m.empty(); }) {
    if ((f.flags & omit_empty) && m.empty()) return true;
  }
  return f.omit && f.omit(m);
}

}  // namespace detail

template <class T>
struct Codec<T, std::enable_if_t<DescribedRecord<T>>> {
  static constexpr auto desc = orvex_json_record(static_cast<const T*>(nullptr));
  static constexpr std::size_t N = std::tuple_size_v<decltype(desc.fields)>;
  using Indices = std::make_index_sequence<N>;

  template <std::size_t... I>
  static constexpr std::array<std::string_view, N> make_keys(std::index_sequence<I...>) {
    return {std::get<I>(desc.fields).key...};
  }
  static constexpr std::array<std::string_view, N> keys = make_keys(Indices{});

  // Missing in object form fails.
  template <std::size_t... I>
  static constexpr std::array<bool, N> make_required(std::index_sequence<I...>) {
    return {(!detail::is_optional<typename std::tuple_element_t<I, decltype(desc.fields)>::Member>::value &&
             !(std::get<I>(desc.fields).flags & defaulted))...};
  }
  static constexpr std::array<bool, N> required = make_required(Indices{});
  // May be left off the end of the array form.
  template <std::size_t... I>
  static constexpr std::array<bool, N> make_droppable(std::index_sequence<I...>) {
    return {((std::get<I>(desc.fields).flags & defaulted) != 0)...};
  }
  static constexpr std::array<bool, N> droppable = make_droppable(Indices{});

  static std::string expecting() { return struct_expecting(desc.name); }

  static int index_of(std::string_view key) {
    for (std::size_t i = 0; i < N; ++i)
      if (keys[i] == key) return static_cast<int>(i);
    return -1;
  }

  template <class Src>
  static Status read_index(Src& src, T& out, std::size_t index) {
    Status status;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((index == I ? (status = detail::read_member(src, out.*(std::get<I>(desc.fields).member),
                                                         std::get<I>(desc.fields).flags),
                            true)
                         : false) ||
             ...);
    }(Indices{});
    return status;
  }

  static Status read(TextReader& r, T& out) {
    char form = TRY(r.begin_struct(expecting()));
    T tmp{};
    if (form == '{') {
      std::bitset<N> met;
      Status inner = [&]() -> Status {
        bool first = true;
        std::string key;
        while (TRY(r.map_next_key(first, key))) {
          int i = index_of(key);
          if (i < 0) {
            if (desc.deny_unknown) return r.custom(unknown_field(key, keys));
            TRY_STATUS(r.map_colon());
            TRY_STATUS(r.skip_value());
            continue;
          }
          if (met[static_cast<std::size_t>(i)]) return r.custom(duplicate_field(keys[static_cast<std::size_t>(i)]));
          TRY_STATUS(r.map_colon());
          TRY_STATUS(read_index(r, tmp, static_cast<std::size_t>(i)));
          met.set(static_cast<std::size_t>(i));
        }
        for (std::size_t i = 0; i < N; ++i)
          if (!met[i] && required[i]) return r.custom(missing_field(keys[i]));
        return ok_status();
      }();
      TRY_STATUS(r.end_map(std::move(inner)));
      keep_sent(tmp, met);
    } else {
      std::bitset<N> met;
      Status inner = [&]() -> Status {
        bool first = true;
        for (std::size_t i = 0; i < N; ++i) {
          if (!TRY(r.seq_next(first))) return ran_out(i, [&](std::string m) { return r.custom(std::move(m)); });
          TRY_STATUS(read_index(r, tmp, i));
          met.set(i);
        }
        return ok_status();
      }();
      TRY_STATUS(r.end_seq(std::move(inner)));
      keep_sent(tmp, met);
    }
    out = std::move(tmp);
    return ok_status();
  }

  static Status read(const Value& v, T& out) {
    T tmp{};
    if (const Object* o = v.if_object()) {
      std::bitset<N> met;
      for (const Member& m : *o) {
        int i = index_of(m.key);
        if (i < 0) {
          if (desc.deny_unknown) return make_error(unknown_field(m.key, keys));
          continue;
        }
        TRY_STATUS(read_index(m.value, tmp, static_cast<std::size_t>(i)));
        met.set(static_cast<std::size_t>(i));
      }
      for (std::size_t i = 0; i < N; ++i)
        if (!met[i] && required[i]) return make_error(missing_field(keys[i]));
      keep_sent(tmp, met);
    } else if (const Array* a = v.if_array()) {
      std::bitset<N> met;
      for (std::size_t i = 0; i < N; ++i) {
        if (i >= a->size()) {
          TRY_STATUS(ran_out(i, [](std::string m) { return make_error(std::move(m)); }));
          break;
        }
        TRY_STATUS(read_index((*a)[i], tmp, i));
        met.set(i);
      }
      if (a->size() > N) return make_error(invalid_length(a->size(), "fewer elements in array"));
      keep_sent(tmp, met);
    } else {
      return make_error(invalid_type(found(v), expecting()));
    }
    out = std::move(tmp);
    return ok_status();
  }

  static void write(Writer& w, const T& v) {
    w.begin_object();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      auto one = [&](const auto& f) {
        const auto& m = v.*(f.member);
        if (detail::omitted(f, m)) return;
        w.key(f.key);
        Codec<std::decay_t<decltype(m)>>::write(w, m);
      };
      (one(std::get<I>(desc.fields)), ...);
    }(Indices{});
    w.end_object();
  }

  static Value to_value(const T& v, TreeSink& sink) {
    std::vector<Member> members;
    members.reserve(N);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      auto one = [&](const auto& f) {
        const auto& m = v.*(f.member);
        if (detail::omitted(f, m)) return;
        members.push_back(Member{std::string(f.key), Codec<std::decay_t<decltype(m)>>::to_value(m, sink)});
      };
      (one(std::get<I>(desc.fields)), ...);
    }(Indices{});
    return Value(Object::from_unsorted(std::move(members)));
  }

 private:
  static void keep_sent(T& out, const std::bitset<N>& met) {
    if (!desc.sent_keys) return;
    SentKeys& sent = out.*(desc.sent_keys);
    sent.begin_read();
    for (std::size_t i = 0; i < N; ++i)
      if (met[i]) sent.add(keys[i]);
  }

  // The array form ended before field `i`: the rest must be droppable.
  template <class MakeError>
  static Status ran_out(std::size_t i, MakeError make) {
    for (std::size_t j = i; j < N; ++j)
      if (!droppable[j]) return make(invalid_length(j, struct_with_elements(desc.name, N)));
    return ok_status();
  }
};

template <class E>
struct Codec<E, std::enable_if_t<DescribedEnum<E>>> {
  static constexpr auto desc = orvex_json_enum(static_cast<const E*>(nullptr));
  static constexpr std::size_t N = desc.variants.size();
  template <std::size_t... I>
  static constexpr std::array<std::string_view, N> make_names(std::index_sequence<I...>) {
    return {desc.variants[I].second...};
  }
  static constexpr std::array<std::string_view, N> names = make_names(std::make_index_sequence<N>{});

  static std::string expecting() { return "enum " + std::string(desc.name); }

  static bool lookup(std::string_view name, E& out) {
    for (const auto& [value, text] : desc.variants)
      if (text == name) return out = value, true;
    return false;
  }
  static std::string_view name_of(E e) {
    for (const auto& [value, text] : desc.variants)
      if (value == e) return text;
    return {};
  }

  static Status read(TextReader& r, E& out) {
    int c = r.peek_ws();
    if (c < 0) return r.peek_error(msg::kEofValue);
    if (c != '"' && c != '{') return r.peek_error(msg::kExpectedValue);
    bool object = c == '{';
    if (object) TRY_STATUS(r.begin_map("a map"));
    std::string name;
    TRY_STATUS(r.read_string(name, "variant identifier"));
    if (!lookup(name, out)) return r.fix(r.custom(unknown_variant(name, names)));
    if (!object) return ok_status();
    TRY_STATUS(r.map_colon());
    TRY_STATUS(r.read_unit());
    return r.end_enum_map();
  }

  static Status read(const Value& v, E& out) {
    if (const std::string* s = v.if_string()) {
      if (!lookup(*s, out)) return make_error(unknown_variant(*s, names));
      return ok_status();
    }
    if (const Object* o = v.if_object()) {
      if (o->size() != 1) return make_error(invalid_value(found_map(), "map with a single key"));
      const Member& m = *o->begin();
      if (!lookup(m.key, out)) return make_error(unknown_variant(m.key, names));
      if (!m.value.is_null()) return make_error(invalid_type(found(m.value), "unit"));
      return ok_status();
    }
    return make_error(invalid_type(found(v), "string or map"));
  }

  static void write(Writer& w, E v) { w.string(name_of(v)); }
  static Value to_value(E v, TreeSink&) { return Value(name_of(v)); }
};

// The variant's text, for use outside JSON (logs, keys).
template <DescribedEnum E>
std::string_view enum_name(E e) {
  return Codec<E>::name_of(e);
}

}  // namespace orvex::json

#define ORVEX_JSON_RECORD_NAMED(Type, Name, ...)                                 \
  [[maybe_unused]] constexpr auto orvex_json_record(const Type*) {               \
    return ::orvex::json::record<Type>(Name, __VA_ARGS__);                        \
  }
#define ORVEX_JSON_RECORD(Type, ...) ORVEX_JSON_RECORD_NAMED(Type, #Type, __VA_ARGS__)
// A record that rejects keys it does not know.
#define ORVEX_JSON_STRICT_RECORD(Type, ...)                                      \
  [[maybe_unused]] constexpr auto orvex_json_record(const Type*) {               \
    return ::orvex::json::record<Type>(#Type, __VA_ARGS__).deny_unknown_fields(); \
  }

// A record whose reads keep the keys they met in the SentKeys member `Member`.
#define ORVEX_JSON_RECORD_WITH_SENT_KEYS(Type, Member, ...)                       \
  [[maybe_unused]] constexpr auto orvex_json_record(const Type*) {               \
    return ::orvex::json::record<Type>(#Type, __VA_ARGS__).keeping_sent_keys(Member); \
  }

#define ORVEX_JSON_ENUM_NAMED(Type, Name, ...)                                   \
  [[maybe_unused]] constexpr auto orvex_json_enum(const Type*) {                 \
    return ::orvex::json::enumeration<Type>(Name, {__VA_ARGS__});                  \
  }
#define ORVEX_JSON_ENUM(Type, ...) ORVEX_JSON_ENUM_NAMED(Type, #Type, __VA_ARGS__)
