/*
 * Adds one named record to a JSON file through a callback that guarded_config_edit runs on the
 * current text. For a file with content, the parsed document serves only the checks: the record is
 * spliced into the original text, which is how comments survive. A failed check returns an error
 * in place of new text.
 */
#include "mcp/json_config_writer.h"

#include "common/utf8.h"
#include "json/jsonc.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mcp/controls/guarded_write.h"
#include "mcp/controls/json_text_edit.h"

namespace orvex::mcp {

Status add_json_config_server(const std::filesystem::path& file, const std::vector<std::string>& table_path,
                              const std::string& name, const json::Value& record, const JsonConfigCheck& check) {
  GuardedEditOptions options;
  options.refuse_read_only = false;
  options.create_folder = true;
  return guarded_config_edit(
      file,
      [&](const std::string& text, bool exists) -> Result<std::string> {
        // Whitespace alone counts as no file, because the parser would reject it.
        bool blank = !exists || trim_whitespace(text).empty();
        json::Value doc = json::Object{};
        if (!blank) {
          auto strict = json::parse(text);
          if (strict.ok()) {
            doc = std::move(strict).value();
          } else {
            auto loose = json::parse(json::strip_json_comments(text));
            if (!loose.ok()) return make_error("Existing config is invalid JSON: " + loose.error());
            doc = std::move(loose).value();
          }
        }
        if (!doc.is_object()) return make_error("Existing config must be a JSON object");
        if (check) TRY_STATUS(check(doc));
        const json::Value* table = &doc;
        // A missing table ends the walk with a null pointer, and then no duplicate name is
        // possible.
        for (std::size_t k = 0; k < table_path.size() && table; ++k) {
          table = table->find(table_path[k]);
          if (table && !table->is_object())
            return make_error("Existing " + dotted_path(table_path, k + 1) + " must be an object");
        }
        if (table && table->find(name)) return make_error(name + " is already configured in this file");
        std::vector<std::string> path = table_path;
        path.push_back(name);
        if (!blank) return json_text_set(text, path, record);
        json::Value wrapped = record;
        // Wraps from the inside out: for the path mcp, servers, docs it builds {"docs": record},
        // then puts that under "servers", then under "mcp".
        for (std::size_t r = path.size(); r-- > 0;) wrapped = json::Object{{path[r], std::move(wrapped)}};
        return json::to_pretty_text(wrapped);
      },
      options);
}

}  // namespace orvex::mcp
