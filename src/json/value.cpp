#include "json/value.h"

#include <algorithm>

namespace orvex::json {

namespace {
const Value& shared_null() {
  static const Value null;
  return null;
}

auto lower_bound_key(const std::vector<Member>& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const Member& m, std::string_view k) { return m.key < k; });
}
}  // namespace

Object::Object(std::initializer_list<Member> members)
    : Object(from_unsorted(std::vector<Member>(members))) {}

Object Object::from_unsorted(std::vector<Member> members, std::string* repeated) {
  Object object;
  if (members.size() > 1) {
    auto less = [](const Member& a, const Member& b) { return a.key < b.key; };
    if (members.size() <= 24) {
      // Insertion sort: stable and without the buffer stable_sort allocates.
      for (std::size_t i = 1; i < members.size(); ++i) {
        if (!less(members[i], members[i - 1])) continue;
        Member m = std::move(members[i]);
        std::size_t j = i;
        for (; j > 0 && less(m, members[j - 1]); --j) members[j] = std::move(members[j - 1]);
        members[j] = std::move(m);
      }
    } else if (!std::is_sorted(members.begin(), members.end(), less)) {
      std::stable_sort(members.begin(), members.end(), less);
    }
    // Keep the last of each run of equal keys.
    std::size_t out = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i + 1].key == members[i].key) {
        if (repeated && repeated->empty()) *repeated = members[i].key;
        continue;
      }
      if (out != i) members[out] = std::move(members[i]);
      ++out;
    }
    members.resize(out);
  }
  object.members_ = std::move(members);
  return object;
}

const Value* Object::find(std::string_view key) const {
  auto it = lower_bound_key(members_, key);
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

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

double Value::as_double() const {
  switch (kind()) {
    case Kind::UInt: return static_cast<double>(as_uint());
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::Float: return as_float();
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

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

}  // namespace orvex::json
