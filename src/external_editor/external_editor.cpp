#include "external_editor/external_editor.h"

#include <cstdlib>
#include <filesystem>

#include "commands/command.h"
#include "common/home.h"
#include "harness/tool_environment.h"
#include "platform/environment.h"
#include "platform/relaunch.h"

namespace orvex::external_editor {

std::optional<std::string> locate_external_editor(const records::KnownEditor& editor) {
  const std::string search_path = harness::tool_search_path();
  for (std::string_view program : editor.programs) {
    if (program.empty()) continue;
    if (auto found = harness::find_in_search_path(search_path, std::string(program))) return found;
  }
  return std::nullopt;
}

std::vector<records::ExternalEditor> list_external_editors() {
  std::vector<records::ExternalEditor> found;
  for (const records::KnownEditor& editor : records::kKnownEditors)
    if (locate_external_editor(editor)) found.push_back({std::string(editor.id), std::string(editor.name)});
  return found;
}

Status open_in_external_editor(const std::string& editor_id, const std::string& cwd) {
  const records::KnownEditor* editor = nullptr;
  for (const records::KnownEditor& known : records::kKnownEditors)
    if (known.id == editor_id) editor = &known;
  if (!editor) return make_error("Unknown external editor.");
  const std::string folder = expand_home_path(cwd);
  // The folder goes to the editor as its real absolute path: it begins with
  // "/", so no folder name can read as an option.
  char* real = ::realpath(folder.c_str(), nullptr);
  std::error_code ec;
  if (!real || !std::filesystem::is_directory(real, ec)) {
    std::free(real);
    return make_error(folder + " is not a folder.");
  }
  std::string canonical(real);
  std::free(real);
  const std::string name(editor->name);
  std::optional<std::string> program = locate_external_editor(*editor);
  if (!program) return make_error(name + " is no longer installed.");
  platform::Environment env = platform::Environment::current();
  harness::apply_tool_environment(env);
  platform::DetachedCommand command{*program, {*program, canonical}, env.entries(), true};
  auto started = platform::start_detached(command);
  if (!started.ok()) return make_error("Could not open " + name + ": " + started.error());
  return ok_status();
}

namespace {

using commands::arg;
using records::ExternalEditor;

ORVEX_COMMAND(list_external_editors, commands::blocking, commands::params(), [] { return list_external_editors(); });

ORVEX_COMMAND(open_in_external_editor, commands::blocking,
              params(arg<std::string>("editorId"), arg<std::string>("cwd")),
              [](std::string editor_id, std::string cwd) { return open_in_external_editor(editor_id, cwd); });

}  // namespace

}  // namespace orvex::external_editor
