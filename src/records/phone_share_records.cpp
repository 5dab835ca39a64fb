/*
 * Converts launcher shortcuts to and from flat JSON objects and loads the two saved phone files.
 * Both readers, from text and from a value tree, take id and name directly and set the other
 * members aside, because kind may come after the members it governs. The shared finish step then
 * checks what is required and fills in the target. Each reader works on a temporary, so the
 * caller's shortcut stays as it was on failure.
 */
#include "records/phone_share_records.h"

#include "records/unread_file.h"

namespace orvex::json {

namespace {

using records::Shortcut;

// The order must match Shortcut::Target, since both writers index this array by the enum's value:
// store is 1 and gives "store".
constexpr std::string_view kTargets[] = {"self", "store", "path"};

// Reads the target from the members that are not `id` or `name`; the message
// of the first failure, or empty.
std::string read_target(const std::vector<Member>& rest, Shortcut& out) {
  // The first match wins, and the pointer is into rest. Members that are not asked for here are
  // ignored.
  auto member = [&](std::string_view key) -> const Value* {
    for (const Member& m : rest)
      if (m.key == key) return &m.value;
    return nullptr;
  };
  const Value* kind = member("kind");
  if (!kind) return missing_field("kind");
  // The kind is its name or its index among the three.
  const std::string* name = kind->if_string();
  // An index becomes a name and then takes the same path as one: 1 turns into "store", while 3 is
  // rejected.
  if (kind->is_integer()) {
    if (kind->kind() != Kind::UInt || kind->as_uint() >= std::size(kTargets))
      return invalid_value(found(*kind), "variant index 0 <= i < 3");
    // Static, because name keeps pointing at one of these strings after the block ends.
    static const std::string kNames[] = {"self", "store", "path"};
    name = &kNames[kind->as_uint()];
  }
  if (!name) return invalid_type(found(*kind), "variant identifier");
  if (*name == "self") {
    out.target = Shortcut::Target::myself;
    return {};
  }
  auto string_member = [&](std::string_view key, std::string& into) -> std::string {
    const Value* v = member(key);
    if (!v) return missing_field(key);
    if (!v->is_string()) return invalid_type(found(*v), "a string");
    into = v->as_string();
    return {};
  };
  if (*name == "store") {
    out.target = Shortcut::Target::store;
    if (auto e = string_member("package", out.package); !e.empty()) return e;
    return string_member("exe", out.exe);
  }
  if (*name == "path") {
    out.target = Shortcut::Target::path;
    return string_member("path", out.path);
  }
  return unknown_variant(*name, kTargets);
}

// Fixes the order of complaints: an empty object is reported as lacking id, before name or kind is
// looked at.
std::string finish(bool has_id, bool has_name, const std::vector<Member>& rest, Shortcut& out) {
  if (!has_id) return missing_field("id");
  if (!has_name) return missing_field("name");
  return read_target(rest, out);
}

}  // namespace

Status Codec<Shortcut>::read(TextReader& r, Shortcut& out) {
  TRY_STATUS(r.begin_map("struct Shortcut"));
  Shortcut tmp;
  // TRY failures inside the lambda return only from it, so end_map still receives the outcome of
  // the members, good or bad.
  Status inner = [&]() -> Status {
    bool first = true, has_id = false, has_name = false;
    std::string key;
    std::vector<Member> rest;
    while (TRY(r.map_next_key(first, key))) {
      bool is_id = key == "id";
      if (is_id || key == "name") {
        bool& met = is_id ? has_id : has_name;
        if (met) return r.custom(duplicate_field(key));
        TRY_STATUS(r.map_colon());
        TRY_STATUS(r.read_string(is_id ? tmp.id : tmp.name));
        met = true;
        continue;
      }
      // Only kind is checked for repeats among the members set aside.
      if (key == "kind")
        for (const Member& m : rest)
          if (m.key == "kind") return r.custom(duplicate_field(key));
      TRY_STATUS(r.map_colon());
      Value v;
      TRY_STATUS(r.read_value(v));
      rest.push_back(Member{key, std::move(v)});
    }
    std::string message = finish(has_id, has_name, rest, tmp);
    if (!message.empty()) return r.custom(std::move(message));
    return ok_status();
  }();
  TRY_STATUS(r.end_map(std::move(inner)));
  out = std::move(tmp);
  return ok_status();
}

Status Codec<Shortcut>::read(const Value& v, Shortcut& out) {
  const Object* o = v.if_object();
  if (!o) return make_error(invalid_type(found(v), "struct Shortcut"));
  Shortcut tmp;
  bool has_id = false, has_name = false;
  std::vector<Member> rest;
  for (const Member& m : *o) {
    if (m.key == "id" || m.key == "name") {
      bool is_id = m.key == "id";
      TRY_STATUS(Codec<std::string>::read(m.value, is_id ? tmp.id : tmp.name));
      (is_id ? has_id : has_name) = true;
    } else {
      rest.push_back(m);
    }
  }
  std::string message = finish(has_id, has_name, rest, tmp);
  if (!message.empty()) return make_error(std::move(message));
  out = std::move(tmp);
  return ok_status();
}

// Writes only the members of the current target, so a path left over in a store shortcut is
// dropped.
void Codec<Shortcut>::write(Writer& w, const Shortcut& v) {
  w.begin_object();
  w.key("id"), w.string(v.id);
  w.key("name"), w.string(v.name);
  w.key("kind"), w.string(kTargets[static_cast<int>(v.target)]);
  if (v.target == Shortcut::Target::store) {
    w.key("package"), w.string(v.package);
    w.key("exe"), w.string(v.exe);
  } else if (v.target == Shortcut::Target::path) {
    w.key("path"), w.string(v.path);
  }
  w.end_object();
}

Value Codec<Shortcut>::to_value(const Shortcut& v, TreeSink&) {
  Object o;
  o.set("id", v.id);
  o.set("name", v.name);
  o.set("kind", kTargets[static_cast<int>(v.target)]);
  if (v.target == Shortcut::Target::store) {
    o.set("package", v.package);
    o.set("exe", v.exe);
  } else if (v.target == Shortcut::Target::path) {
    o.set("path", v.path);
  }
  return Value(std::move(o));
}

}  // namespace orvex::json

namespace orvex::records {

std::vector<Shortcut> load_phone_apps(const std::filesystem::path& file, std::vector<Shortcut> defaults) {
  auto apps = read_or_keep<std::vector<Shortcut>>(file);
  // Tests whether a list was read, not its size: a list read as empty does not bring the defaults
  // back.
  return apps ? std::move(*apps) : std::move(defaults);
}

MinimalSaved load_minimal_saved(const std::filesystem::path& file) {
  return read_or_keep<MinimalSaved>(file).value_or(MinimalSaved{});
}

}  // namespace orvex::records
