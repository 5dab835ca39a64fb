/*
 * Builds the text key of a native conversation; JSON quoting keeps folder and id apart whatever
 * characters they contain.
 */
#include "records/provider_records.h"

#include "json/writer.h"

namespace orvex::records {

std::string conversation_source_key(Provider provider, std::string_view folder, std::string_view native_id) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  w.string(json::enum_name(provider));
  w.string(folder);
  w.string(native_id);
  w.end_array();
  return out;
}

}  // namespace orvex::records
