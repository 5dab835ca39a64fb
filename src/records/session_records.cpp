/*
 * Reads stored side-chat text in two steps, parse and convert, and gives none if either fails.
 */
#include "records/session_records.h"

namespace orvex::records {

std::optional<SidechatMeta> read_stored_sidechat(std::string_view sidechat_json) {
  auto tree = json::parse(sidechat_json);
  if (!tree.ok()) return std::nullopt;
  // Read as an optional, so a stored JSON null is no error and also ends as none.
  auto meta = json::from_value<std::optional<SidechatMeta>>(*tree);
  if (!meta.ok()) return std::nullopt;
  return *meta;
}

}  // namespace orvex::records
