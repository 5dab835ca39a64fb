// The webview commands over the agent folders, each run on the blocking pool
// once the orvos folder is resolved.
#include <optional>
#include <string>

#include "commands/command.h"
#include "orvo/orvo_files.h"
#include "platform/app_paths.h"

namespace orvex::commands {
namespace {

using OptText = std::optional<std::string>;

// Resolved anew for each command, with no cached path. When the app data folder cannot be found,
// the error goes back to the webview before any agent file is touched.
Result<std::filesystem::path> orvos_root() {
  auto data = TRY(platform::app_data_folder());
  return orvo::orvo_root_folder(data);
}

}  // namespace

// legacyProject may be left out; it then arrives as nullopt and is passed on that way, as in the
// two commands below.
ORVEX_COMMAND(orvo_load, blocking, params(arg<std::string>("orvo"), arg<OptText>("legacyProject")),
              [](std::string id, OptText legacy) -> Result<orvo::OrvoFiles> {
                auto root = TRY(orvos_root());
                return orvo::orvo_agent_load(root, id, legacy);
              });

// The path travels apart from the root and the id, and orvo_agent_read_file brings the three
// together.
ORVEX_COMMAND(orvo_read, blocking,
              params(arg<std::string>("orvo"), arg<OptText>("legacyProject"), arg<std::string>("path")),
              [](std::string id, OptText legacy, std::string path) -> Result<orvo::OrvoFileText> {
                auto root = TRY(orvos_root());
                return orvo::orvo_agent_read_file(root, id, legacy, path);
              });

// A left-out expectedHash reaches orvo_agent_save_file as nullopt, distinct from an empty string.
// Its string result is returned unchanged.
ORVEX_COMMAND(orvo_save, blocking,
              params(arg<std::string>("orvo"), arg<OptText>("legacyProject"), arg<std::string>("path"),
                     arg<std::string>("text"), arg<OptText>("expectedHash")),
              [](std::string id, OptText legacy, std::string path, std::string text,
                 OptText expected) -> Result<std::string> {
                auto root = TRY(orvos_root());
                return orvo::orvo_agent_save_file(root, id, legacy, path, text, expected);
              });

}  // namespace orvex::commands
