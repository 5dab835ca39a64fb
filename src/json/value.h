// The JSON value tree: null, bool, the three number kinds (unsigned and signed
// 64-bit integers kept exact, 64-bit floats), string, array and object.
//
// An object keeps one value per key with its keys in ascending byte order;
// setting a key that is already there replaces its value. Text read into a
// tree therefore keeps the later of two equal keys.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <new>
#include <vector>

#include "json/tree_memory.h"

namespace orvex::json {

class Value;
struct Member;
// Containers keep their elements in the tree's own storage (tree_memory.h).
using Array = std::vector<Value, TreeAllocator<Value>>;
using Members = std::vector<Member, TreeAllocator<Member>>;

// Members sorted by key, one per key.
class Object {
 public:
  Object() = default;
  Object(std::initializer_list<Member> members);

  // Looks a key up; nullptr when missing.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Sets `key` to `value`, replacing an earlier value; returns the stored value.
  Value& set(std::string key, Value value);
  Value& operator[](std::string_view key);  // inserts null when missing
  bool erase(std::string_view key);

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  auto begin() const { return members_.begin(); }
  auto end() const { return members_.end(); }
  auto begin() { return members_.begin(); }
  auto end() { return members_.end(); }
  const Members& members() const { return members_; }

  // Takes members in any order; sorts them and keeps the last of equal keys.
  // With `repeated` given and still empty, the first key met more than once
  // is written there.
  static Object from_unsorted(std::vector<Member> members, std::string* repeated = nullptr);
  // `from_unsorted` over the `count` members at `first`, which are moved
  // from; the object takes exactly the room its members need.
  static Object take_unsorted(Member* first, std::size_t count, std::string* repeated = nullptr);

  friend bool operator==(const Object& a, const Object& b);

 private:
  Members members_;
};

enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

class Value {
 public:
  Value() noexcept {}
  Value(std::nullptr_t) noexcept {}
  Value(bool b) noexcept : kind_(Kind::Bool) { b_ = b; }
  // Signed integers: non-negative ones are kept unsigned, as text reads them.
  Value(int v) noexcept { set_signed(v); }
  Value(long v) noexcept { set_signed(v); }
  Value(long long v) noexcept { set_signed(v); }
  Value(unsigned v) noexcept : kind_(Kind::UInt) { u_ = v; }
  Value(unsigned long v) noexcept : kind_(Kind::UInt) { u_ = v; }
  Value(unsigned long long v) noexcept : kind_(Kind::UInt) { u_ = v; }
  Value(double v) noexcept : kind_(Kind::Float) { f_ = v; }
  Value(const char* s) : Value(std::string(s)) {}
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(std::string s) noexcept : kind_(Kind::String) { new (&s_) std::string(std::move(s)); }
  Value(Array a) noexcept : kind_(Kind::Array) { new (&a_) Array(std::move(a)); }
  Value(Object o) noexcept : kind_(Kind::Object) { new (&o_) Object(std::move(o)); }

  Value(const Value& other) { copy_from(other); }
  Value(Value&& other) noexcept { move_from(other); }
  Value& operator=(const Value& other) {
    if (this != &other) {
      Value copy(other);
      release();
      move_from(copy);
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      release();
      move_from(other);
    }
    return *this;
  }
  ~Value() { release(); }

  // Non-negative integers are unsigned, negative ones signed, as read from text.
  static Value integer(std::int64_t v) { return Value(v); }
  static Value array(std::initializer_list<Value> items) { return Value(Array(items)); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { auto k = kind(); return k == Kind::UInt || k == Kind::Int || k == Kind::Float; }
  bool is_integer() const { auto k = kind(); return k == Kind::UInt || k == Kind::Int; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Typed access; the caller checks the kind first (a wrong kind throws
  // std::bad_variant_access).
  bool as_bool() const { expect(Kind::Bool); return b_; }
  std::uint64_t as_uint() const { expect(Kind::UInt); return u_; }
  std::int64_t as_int() const { expect(Kind::Int); return i_; }
  double as_float() const { expect(Kind::Float); return f_; }
  // Any number as a double (integers converted to the nearest float).
  double as_double() const;
  const std::string& as_string() const { expect(Kind::String); return s_; }
  std::string& as_string() { expect(Kind::String); return s_; }
  const Array& as_array() const { expect(Kind::Array); return a_; }
  Array& as_array() { expect(Kind::Array); return a_; }
  const Object& as_object() const { expect(Kind::Object); return o_; }
  Object& as_object() { expect(Kind::Object); return o_; }

  // Safe access: nullptr when this is not of the kind.
  const std::string* if_string() const { return kind_ == Kind::String ? &s_ : nullptr; }
  const Array* if_array() const { return kind_ == Kind::Array ? &a_ : nullptr; }
  const Object* if_object() const { return kind_ == Kind::Object ? &o_ : nullptr; }

  // Member of an object; nullptr when this is no object or the key is missing.
  const Value* find(std::string_view key) const;
  // Member of an object, or a shared null when missing.
  const Value& operator[](std::string_view key) const;
  // Element of an array, or a shared null when out of range.
  const Value& operator[](std::size_t index) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  void set_signed(std::int64_t v) {
    if (v >= 0) {
      kind_ = Kind::UInt;
      u_ = static_cast<std::uint64_t>(v);
    } else {
      kind_ = Kind::Int;
      i_ = v;
    }
  }
  void expect(Kind k) const {
    if (kind_ != k) [[unlikely]] wrong_kind();
  }
  [[noreturn]] static void wrong_kind();
  // Scalars need nothing; strings and containers are destroyed out of line.
  void release() noexcept {
    if (kind_ == Kind::String) s_.~basic_string();
    else if (kind_ >= Kind::Array) release_heap();
  }
  void release_heap() noexcept;
  // Takes `other`'s contents, leaving it of its kind and moved from; this
  // holds nothing yet.
  void move_from(Value& other) noexcept {
    kind_ = other.kind_;
    switch (kind_) {
      case Kind::String: new (&s_) std::string(std::move(other.s_)); break;
      case Kind::Array: new (&a_) Array(std::move(other.a_)); break;
      case Kind::Object: new (&o_) Object(std::move(other.o_)); break;
      default: u_ = other.u_; break;
    }
  }
  void copy_from(const Value& other);

  union {
    bool b_;
    std::uint64_t u_ = 0;
    std::int64_t i_;
    double f_;
    std::string s_;
    Array a_;
    Object o_;
  };
  Kind kind_ = Kind::Null;
};

// Member `key` of a value that may itself be absent or of another kind:
// nullptr unless `node` is an object holding the key.
inline const Value* member_of(const Value* node, std::string_view key) { return node ? node->find(key) : nullptr; }
inline const Value* member_of(const Value& node, std::string_view key) { return node.find(key); }

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member& a, const Member& b) = default;
};

}  // namespace orvex::json
