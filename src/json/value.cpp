/*
 * Keeps an object's members sorted by key and carries the out-of-line parts of a value: lookup,
 * comparison, copying and destruction. Key searches are binary, so they hold only while keys
 * ascend with none twice; bulk building sorts once to establish that, and single inserts and
 * erases preserve it. Lookups through a value fall back to null when the kind or key does not fit.
 * The kind tag tells which union member is alive, so copying and destroying must follow it.
 */
#include "json/value.h"

#include <algorithm>
#include <variant>

namespace orvex::json {

namespace {
// One constant outlives every call, so a missing lookup can return a reference and be indexed
// further.
const Value& shared_null() {
  static const Value null;
  return null;
}

// Gives the insertion point, which may be the end or a greater key; callers must test for both.
auto lower_bound_key(const Members& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const Member& m, std::string_view k) { return m.key < k; });
}
}  // namespace

Object::Object(std::initializer_list<Member> members)
    : Object(from_unsorted(std::vector<Member>(members))) {}

Object Object::from_unsorted(std::vector<Member> members, std::string* repeated) {
  return take_unsorted(members.data(), members.size(), repeated);
}

// The caller keeps the array itself; dropped duplicates stay in it, not moved from.
Object Object::take_unsorted(Member* first, std::size_t count, std::string* repeated) {
  // The members' order by key, equal keys in the order they came in; only
  // the indices move while sorting, each member moves once, into place.
  constexpr std::size_t kSmall = 32;
  std::size_t small[kSmall];
  std::vector<std::size_t> large;
  std::size_t* order = small;
  if (count > kSmall) {
    large.resize(count);
    order = large.data();
  }
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  // Most keys differ in their first byte, which is compared in place.
  auto less = [first](std::size_t a, std::size_t b) {
    const std::string& x = first[a].key;
    const std::string& y = first[b].key;
    // Unsigned, as std::string compares: a key starting with byte 0xC3 must sort after "z" here
    // too, or the binary search would miss it.
    if (!x.empty() && !y.empty() && x[0] != y[0])
      return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
    return x < y;
  };
  bool any_equal = false;  // whether two keys are the same
  if (count <= kSmall) {
    // Insertion sort: stable and without the buffer stable_sort allocates. A
    // key equal to one before it stops next to it.
    for (std::size_t i = 1; i < count; ++i) {
      const std::size_t m = order[i];
      std::size_t j = i;
      for (; j > 0 && less(m, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = m;
      // The loop stopped because m is not less than its left neighbour; if that neighbour is not
      // less either, they are equal.
      any_equal = any_equal || (j > 0 && !less(order[j - 1], m));
    }
  } else {
    if (!std::is_sorted(order, order + count, less)) std::stable_sort(order, order + count, less);
    for (std::size_t k = 1; k < count && !any_equal; ++k) any_equal = !less(order[k - 1], order[k]);
  }
  Object object;
  if (!any_equal) {
    object.members_.reserve(count);
    for (std::size_t k = 0; k < count; ++k) object.members_.push_back(std::move(first[order[k]]));
    return object;
  }
  // Keep the last of each run of equal keys.
  auto repeated_next = [&](std::size_t k) { return k + 1 < count && first[order[k + 1]].key == first[order[k]].key; };
  // Keys a, b, a give the order 0, 2, 1: index 0 is dropped for index 2, so kept is 2.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // Runs are visited in key order: with b and d both repeated, b is reported even if d came
    // first.
    if (!repeated_next(k)) ++kept;
    else if (repeated && repeated->empty()) *repeated = first[order[k]].key;
  }
  object.members_.reserve(kept);
  // The check reads only k and k + 1, neither moved from yet.
  for (std::size_t k = 0; k < count; ++k)
    if (!repeated_next(k)) object.members_.push_back(std::move(first[order[k]]));
  return object;
}

const Value* Object::find(std::string_view key) const {
  auto it = lower_bound_key(members_, key);
  // The pointer leads into the member vector, so a later insert or erase can invalidate it.
  return it != members_.end() && it->key == key ? &it->value : nullptr;
}

Value* Object::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Object*>(this)->find(key));
}

Value& Object::set(std::string key, Value value) {
  auto it = lower_bound_key(members_, key);
  if (it != members_.end() && it->key == key) {
    auto pos = members_.begin() + (it - members_.cbegin());
    pos->value = std::move(value);
    return pos->value;
  }
  // Inserting at the lower bound keeps the order without a new sort.
  auto pos = members_.insert(members_.begin() + (it - members_.cbegin()),
                             Member{std::move(key), std::move(value)});
  return pos->value;
}

Value& Object::operator[](std::string_view key) {
  if (Value* v = find(key)) return *v;
  return set(std::string(key), Value());
}

bool Object::erase(std::string_view key) {
  auto it = lower_bound_key(members_, key);
  if (it == members_.end() || it->key != key) return false;
  members_.erase(members_.begin() + (it - members_.cbegin()));
  return true;
}

// Sorted storage makes equality independent of insertion order.
bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

double Value::as_double() const {
  switch (kind()) {
    case Kind::UInt: return static_cast<double>(as_uint());
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::Float: return as_float();
    // A value that is no number gives 0.0, indistinguishable from a real zero.
    default: return 0.0;
  }
}

const Value* Value::find(std::string_view key) const {
  const Object* o = if_object();
  return o ? o->find(key) : nullptr;
}

const Value& Value::operator[](std::string_view key) const {
  const Value* v = find(key);
  return v ? *v : shared_null();
}

const Value& Value::operator[](std::size_t index) const {
  const Array* a = if_array();
  return a && index < a->size() ? (*a)[index] : shared_null();
}

bool operator==(const Value& a, const Value& b) {
  // An unsigned 1 and a float 1.0 are therefore unequal.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return a.b_ == b.b_;
    case Kind::UInt: return a.u_ == b.u_;
    case Kind::Int: return a.i_ == b.i_;
    case Kind::Float: return a.f_ == b.f_;
    case Kind::String: return a.s_ == b.s_;
    case Kind::Array: return a.a_ == b.a_;
    case Kind::Object: return a.o_ == b.o_;
  }
  return false;
}

void Value::wrong_kind() { throw std::bad_variant_access(); }

void Value::release_heap() noexcept {
  switch (kind_) {
    case Kind::String: s_.~basic_string(); break;
    case Kind::Array: a_.~Array(); break;
    case Kind::Object: o_.~Object(); break;
    default: break;
  }
  // The null tag keeps a later release from destroying the contents twice.
  kind_ = Kind::Null;
}

void Value::copy_from(const Value& other) {
  switch (other.kind_) {
    case Kind::String: new (&s_) std::string(other.s_); break;
    case Kind::Array: new (&a_) Array(other.a_); break;
    case Kind::Object: new (&o_) Object(other.o_); break;
    default: u_ = other.u_; break;
  }
  // Set last, so a copy that throws never leaves a tag for something unbuilt.
  kind_ = other.kind_;
}

}  // namespace orvex::json
