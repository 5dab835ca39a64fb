// The webview command of skill discovery. Its folder reads go to the blocking
// pool; the answer is always a list (an empty one when the work could not run).
#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "skills/skill_discovery.h"

namespace orvex::commands {

ORVEX_COMMAND(list_skills, async,
              params(arg<std::string>("cwd"), arg<std::optional<std::vector<std::string>>>("disabledPaths")),
              [](std::string cwd,
                 std::optional<std::vector<std::string>> disabled) -> asio::awaitable<std::vector<skills::SkillRecord>> {
                // The work is a named object: a temporary inside the co_await
                // expression is not kept alive reliably by this compiler.
                std::vector<std::string> hidden = disabled.value_or(std::vector<std::string>{});
                auto work = [cwd, hidden] { return skills::discover_skills(cwd, hidden, skills::default_skill_places()); };
                auto found = co_await background_work::run_blocking_work(std::move(work));
                if (!found.ok()) co_return std::vector<skills::SkillRecord>{};
                co_return std::move(found).value();
              });

}  // namespace orvex::commands
