/*
 * Pins down how JSON is read into records, as a table of inputs with the exact text expected for
 * each. A row's record name picks a C++ type, which the shared template fills straight from the
 * text or from a parsed tree, then writes back or reports as an error. The outcome is one string
 * in the form of the row's last column, so message wording and positions count too. Errors of the
 * text rows end in a line and column, those of the tree rows do not.
 */
#include "support/json_cases.h"

#include "json/record.h"
#include "support/sample_records.h"

namespace orvex::json {


// Turns a run-time name into a template argument, since the reader needs the type at compile time.
// Names match exactly, case included. The form is passed on unchecked, and the template reads any
// form other than "text" and "pretty" by way of a tree.
std::string run_record_case(const std::string& record, const std::string& form,
                            const std::string& input) {
  if (record == "Value") return run_record_as<Value>(form, input);
  // All three fields are required, unknown ones are skipped, and the array form takes them in
  // order: id, title, done. A repeated key shows how the forms differ: the text reader meets both
  // and stops at column 14, the closing quote of the second "id", while the tree has already kept
  // just the last value, so "b" is read.
  if (record == "Subtask") return run_record_as<sample::Subtask>(form, input);
  // Absent fields take defaults in object form, but in array form some must be present. The length
  // in the message is the index of the first required element that is absent, not the number
  // given: "[]" gets through a to h and fails at o, index 8. Nine elements ending in null fill o,
  // let flag, list and map default, and fail at provider, index 12. Thirteen elements succeed,
  // because tail may be absent.
  if (record == "Kinds") return run_record_as<sample::Kinds>(form, input);
  // Unlike Subtask, this type refuses unknown fields, and the message lists the ones it accepts.
  if (record == "Card") return run_record_as<sample::Card>(form, input);
  // Holds a Subtask under "sub", so its rows show that errors inside a nested record keep their
  // position in the whole input, as in column 12 for the `true` in {"sub":[true]}.
  if (record == "Holder") return run_record_as<sample::Holder>(form, input);
  // A variant is a plain string or a map with one key whose value is null; both are written back
  // as the string. For two keys the forms give different errors: the tree is refused for its key
  // count, while the text reader fails after the first entry, at column 14.
  if (record == "Provider") return run_record_as<sample::Provider>(form, input);
  // Has more than two variants, so its message says "expected one of" and a comma list, where
  // Provider's two are joined with "or".
  if (record == "BoardStatus") return run_record_as<sample::BoardStatus>(form, input);
  // A name without a branch gives an ordinary "err" string instead of throwing, so it shows up as
  // a mismatch that names the record. A new record type needs its branch above before rows can use
  // it.
  return "err no such record " + record;
}

const std::vector<RecordCase>& record_cases() {
  static const std::vector<RecordCase> cases = {
      // Records given the wrong kind of value.
      {"Subtask", "text", R"("x")", R"(err invalid type: string "x", expected struct Subtask at line 1 column 3)"},
      {"Subtask", "tree", R"("x")", R"(err invalid type: string "x", expected struct Subtask)"},
      {"Subtask", "tree", "5", "err invalid type: integer `5`, expected struct Subtask"},
      {"Subtask", "text", "[1]", "err invalid type: integer `1`, expected a string at line 1 column 2"},
      {"Holder", "text", R"({"sub":[true]})", "err invalid type: boolean `true`, expected a string at line 1 column 12"},
      {"Holder", "text", R"({"sub":"q\"\n"})", R"(err invalid type: string "q\"\n", expected struct Subtask at line 1 column 14)"},
      {"Holder", "text", R"({"sub" : [ ]})", "err invalid length 0, expected struct Subtask with 3 elements at line 1 column 12"},
      // Object form.
      {"Subtask", "text", R"({"id":"a","title":"t","done":true,"x":{"deep":[1,{"y":null}]}})",
       R"(ok {"id":"a","title":"t","done":true})"},
      {"Subtask", "tree", R"({"id":5,"title":"t","done":true})", "err invalid type: integer `5`, expected a string"},
      {"Subtask", "text", R"({"id":5,"title":"t","done":true})", "err invalid type: integer `5`, expected a string at line 1 column 7"},
      {"Subtask", "text", R"({"id":"a","id":"b","title":"t","done":true})", "err duplicate field `id` at line 1 column 14"},
      {"Subtask", "tree", R"({"id":"a","id":"b","title":"t","done":true})", R"(ok {"id":"b","title":"t","done":true})"},
      {"Subtask", "text", R"({"title":"t","done":true})", "err missing field `id` at line 1 column 25"},
      {"Subtask", "text", "{\n}", "err missing field `id` at line 2 column 1"},
      {"Subtask", "tree", R"({"title":"t"})", "err missing field `id`"},
      {"Subtask", "tree", R"({"id":"a","title":"t","done":null})", "err invalid type: null, expected a boolean"},
      {"Subtask", "text", R"({"id":"a","title":"t","done":nul})", "err expected ident at line 1 column 33"},
      {"Subtask", "text", R"({"id":"a" "title":"t"})", "err expected `,` or `}` at line 1 column 11"},
      {"Card", "text", R"({"id":"a","x":1})", "err unknown field `x`, expected `id` at line 1 column 13"},
      {"Card", "tree", R"({"id":"a","x":1})", "err unknown field `x`, expected `id`"},
      // Array form.
      {"Subtask", "tree", R"(["a","b"])", "err invalid length 2, expected struct Subtask with 3 elements"},
      {"Subtask", "text", R"(["a","b"])", "err invalid length 2, expected struct Subtask with 3 elements at line 1 column 9"},
      {"Subtask", "text", R"(["a","b",true])", R"(ok {"id":"a","title":"b","done":true})"},
      {"Subtask", "text", R"(["a","b",true,1])", "err trailing characters at line 1 column 15"},
      {"Subtask", "text", R"(["a","b",true,])", "err trailing comma at line 1 column 15"},
      {"Subtask", "tree", R"(["a","b",true,1])", "err invalid length 4, expected fewer elements in array"},
      {"Kinds", "tree", "[]", "err invalid length 8, expected struct Kinds with 14 elements"},
      {"Kinds", "tree", "[1,2,3,4,5,6,7,8.5,null]", "err invalid length 12, expected struct Kinds with 14 elements"},
      {"Kinds", "text", "[1,2,3,4,5,6,7,8.5,null]", "err invalid length 12, expected struct Kinds with 14 elements at line 1 column 24"},
      {"Kinds", "tree", R"([1,2,3,4,5,6,7,8.5,"o",true,[1],{"k":-2},"codex"])",
       R"(ok {"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8.5,"o":"o","flag":true,"list":[1],"map":{"k":-2},"provider":"codex","tail":null})"},
      // Integers, floats and their messages.
      {"Kinds", "tree", R"({"d":-1})", "err invalid value: integer `-1`, expected u64"},
      {"Kinds", "text", R"({"d":-1})", "err invalid value: integer `-1`, expected u64 at line 1 column 7"},
      {"Kinds", "tree", R"({"c":2.0})", "err invalid type: floating point `2.0`, expected u32"},
      {"Kinds", "text", R"({"c":2.0})", "err invalid type: floating point `2.0`, expected u32 at line 1 column 8"},
      {"Kinds", "tree", R"({"d":-0})", "err invalid type: floating point `-0.0`, expected u64"},
      {"Kinds", "tree", R"({"d":1e20})", "err invalid type: floating point `1e20`, expected u64"},
      {"Kinds", "tree", R"({"a":256})", "err invalid value: integer `256`, expected u8"},
      {"Kinds", "tree", R"({"b":70000})", "err invalid value: integer `70000`, expected u16"},
      {"Kinds", "tree", R"({"c":4294967296})", "err invalid value: integer `4294967296`, expected u32"},
      {"Kinds", "tree", R"({"e":-1})", "err invalid value: integer `-1`, expected usize"},
      {"Kinds", "tree", R"({"f":2147483648})", "err invalid value: integer `2147483648`, expected i32"},
      {"Kinds", "tree", R"({"f":-2147483649})", "err invalid value: integer `-2147483649`, expected i32"},
      {"Kinds", "tree", R"({"g":9223372036854775808})", "err invalid value: integer `9223372036854775808`, expected i64"},
      {"Kinds", "tree", R"({"d":18446744073709551615,"g":-9223372036854775808,"h":3})",
       R"(ok {"a":0,"b":0,"c":0,"d":18446744073709551615,"e":0,"f":0,"g":-9223372036854775808,"h":3.0,"o":null,"flag":false,"list":[],"map":{},"provider":null,"tail":null})"},
      {"Kinds", "tree", R"({"h":true})", "err invalid type: boolean `true`, expected f64"},
      {"Kinds", "text", R"({"h":1e400})", "err number out of range at line 1 column 10"},
      {"Kinds", "tree", R"({"o":5})", "err invalid type: integer `5`, expected a string"},
      {"Kinds", "tree", R"({"o":null,"flag":null})", "err invalid type: null, expected a boolean"},
      {"Kinds", "text", R"({"flag":null})", "err invalid type: null, expected a boolean at line 1 column 12"},
      {"Kinds", "tree", R"({"list":[1,"x"]})", R"(err invalid type: string "x", expected u32)"},
      {"Kinds", "tree", R"({"list":{}})", "err invalid type: map, expected a sequence"},
      {"Kinds", "text", R"({"list":{}})", "err invalid type: map, expected a sequence at line 1 column 8"},
      {"Kinds", "tree", R"({"map":[]})", "err invalid type: sequence, expected a map"},
      {"Kinds", "text", R"({"map":{"a":1,"a":2}})",
       R"(ok {"a":0,"b":0,"c":0,"d":0,"e":0,"f":0,"g":0,"h":0.0,"o":null,"flag":false,"list":[],"map":{"a":2},"provider":null,"tail":null})"},
      // Enums.
      {"Provider", "tree", R"("unknown")", "err unknown variant `unknown`, expected `claude` or `codex`"},
      {"Provider", "text", R"("unknown")", "err unknown variant `unknown`, expected `claude` or `codex` at line 1 column 9"},
      {"BoardStatus", "tree", R"("unknown")",
       "err unknown variant `unknown`, expected one of `todo`, `in_progress`, `needs_attention`, `blocked`, `done`, `stopped`"},
      {"Provider", "tree", R"({"claude":null})", R"(ok "claude")"},
      {"Provider", "text", R"({"claude":null})", R"(ok "claude")"},
      {"Provider", "tree", R"({"claude":1})", "err invalid type: integer `1`, expected unit"},
      {"Provider", "text", R"({"claude":1})", "err invalid type: integer `1`, expected unit at line 1 column 11"},
      {"Provider", "tree", "{}", "err invalid value: map, expected map with a single key"},
      {"Provider", "tree", R"({"claude":null,"codex":null})", "err invalid value: map, expected map with a single key"},
      {"Provider", "tree", "5", "err invalid type: integer `5`, expected string or map"},
      {"Provider", "text", "5", "err expected value at line 1 column 1"},
      {"Provider", "text", R"({"claude":null,"codex":null})", "err expected value at line 1 column 14"},
      {"Provider", "text", "{5:null}", "err invalid type: integer `5`, expected variant identifier at line 1 column 2"},
      // Any value.
      {"Value", "text", R"({"b":1,"a":[true,null,-1,1.5,"\u00e9"]})", R"(ok {"a":[true,null,-1,1.5,"é"],"b":1})"},
      {"Value", "text", R"({"a":1,"a":2})", R"(ok {"a":2})"},
  };
  return cases;
}

}  // namespace orvex::json
