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
#include <variant>
#include <vector>

namespace orvex::json {

class Value;
using Array = std::vector<Value>;

struct Member;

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
  const std::vector<Member>& members() const { return members_; }

  // Takes members in any order; sorts them and keeps the last of equal keys.
  // With `repeated` given and still empty, the first key met more than once
  // is written there.
  static Object from_unsorted(std::vector<Member> members, std::string* repeated = nullptr);
  // `from_unsorted` over the `count` members at `first`, which are moved
  // from; the object takes exactly the room its members need.
  static Object take_unsorted(Member* first, std::size_t count, std::string* repeated = nullptr);

  friend bool operator==(const Object& a, const Object& b);

 private:
  std::vector<Member> members_;
};

enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  // Signed integers: non-negative ones are kept unsigned, as text reads them.
  Value(int v) { set_signed(v); }
  Value(long v) { set_signed(v); }
  Value(long long v) { set_signed(v); }
  Value(unsigned v) : data_(static_cast<std::uint64_t>(v)) {}
  Value(unsigned long v) : data_(static_cast<std::uint64_t>(v)) {}
  Value(unsigned long long v) : data_(static_cast<std::uint64_t>(v)) {}
  Value(double v) : data_(v) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  // Non-negative integers are unsigned, negative ones signed, as read from text.
  static Value integer(std::int64_t v) { return Value(v); }
  static Value array(std::initializer_list<Value> items) { return Value(Array(items)); }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { auto k = kind(); return k == Kind::UInt || k == Kind::Int || k == Kind::Float; }
  bool is_integer() const { auto k = kind(); return k == Kind::UInt || k == Kind::Int; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Typed access; the caller checks the kind first.
  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  // Any number as a double (integers converted to the nearest float).
  double as_double() const;
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // Safe access: nullptr when this is not of the kind.
  const std::string* if_string() const { return std::get_if<std::string>(&data_); }
  const Array* if_array() const { return std::get_if<Array>(&data_); }
  const Object* if_object() const { return std::get_if<Object>(&data_); }

  // Member of an object; nullptr when this is no object or the key is missing.
  const Value* find(std::string_view key) const;
  // Member of an object, or a shared null when missing.
  const Value& operator[](std::string_view key) const;
  // Element of an array, or a shared null when out of range.
  const Value& operator[](std::size_t index) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  void set_signed(std::int64_t v) {
    if (v >= 0) data_ = static_cast<std::uint64_t>(v);
    else data_ = v;
  }
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>
      data_;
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
