// Reading the interjections of a 50 MB omp session against `jq -c .` on the
// same file. The session is generated: a long conversation of user prompts,
// assistant replies with several text blocks, tool entries and an advisor
// note every few turns, plus an abandoned branch now and then.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "fs/agent_transcripts.h"
#include "peer_timing.h"

namespace fs = std::filesystem;
using orvex::bench::median_of;
using orvex::bench::run_quietly;
using orvex::bench::seconds_of;

namespace {

// Generates a session file under HOME, times our reader and jq on it, prints the ratio and deletes
// the file. `words` supplies the message texts from a generator with a fixed seed, and the `line`
// lambda in `main` links each entry to the one before it. The reader is given only the session id
// `bench`, not a path, so the file's place and name matter.
std::string words(std::mt19937& rng, int count) {
  static const char* const pool[] = {"the", "build", "fails", "because", "a", "test", "reads", "stale", "state", "from",
                                     "disk", "so", "we", "reset", "it", "first", "then", "run", "again"};
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += pool[rng() % (sizeof pool / sizeof *pool)];
  }
  return out;
}

}  // namespace

int main() {
  const char* home_env = std::getenv("HOME");
  if (!home_env) return 1;
  const fs::path sessions = fs::path(home_env) / ".omp" / "agent" / "sessions" / "project";
  fs::create_directories(sessions);
  const fs::path file = sessions / "2026-12-27_bench.jsonl";
  {
    std::ofstream out(file, std::ios::binary);
    std::mt19937 rng(7);
    std::string parent;
    std::size_t written = 0;
    // The size is checked once per turn, so the file ends slightly above 50 million bytes, after a
    // complete turn.
    for (int n = 0; written < 50u * 1000 * 1000; ++n) {
      auto line = [&](const std::string& id, const std::string& body) {
        // `body` holds the remaining members of the object without its braces. Nothing is escaped,
        // which works because the word pool has no quotes or backslashes. The very first entry has
        // no `parentId`.
        std::string text = R"({"id":")" + id + "\"" + (parent.empty() ? "" : R"(,"parentId":")" + parent + "\"") + "," + body + "}\n";
        out << text;
        written += text.size();
        parent = id;
      };
      line("u" + std::to_string(n), R"("type":"message","message":{"role":"user","content":")" + words(rng, 20) + "\"}");
      line("a" + std::to_string(n), R"("type":"message","message":{"role":"assistant","content":[{"type":"text","text":")" +
                                        words(rng, 80) + R"("},{"type":"text","text":")" + words(rng, 40) + "\"}]}");
      line("t" + std::to_string(n), R"("type":"tool_result","output":")" + words(rng, 60) + "\"");
      if (n % 5 == 0)
        line("c" + std::to_string(n), R"("type":"custom_message","display":true,"customType":"advisor","content":"note",)"
                                      R"("details":{"notes":[{"note":")" + words(rng, 12) + R"(","severity":"concern"}]})");
      if (n % 50 == 49) {
        std::string keep = parent;
        line("x" + std::to_string(n), R"("type":"message","message":{"role":"assistant","content":"abandoned"})");
        // Putting the parent back makes the extra entry a dead end: x49 and u50 both name t49 as
        // their parent, and the conversation goes on from u50.
        parent = keep;
      }
    }
  }
  const double bytes = static_cast<double>(fs::file_size(file));
  std::size_t found = 0;
  auto ours = [&] { found = orvex::fs::read_omp_session_interjections("bench").value().size(); };
  ours();  // warms the page cache
  const double ours_s = median_of(3, ours);
  const std::vector<std::string> jq = {"jq", "-c", ".", file.string()};
  // An untimed first run, matching the one our reader had.
  run_quietly(jq);
  const double jq_s = median_of(3, [&] { run_quietly(jq); });
  std::printf("omp session reader, %.0f MB session file\n", bytes / 1e6);
  std::printf("  omp_session_interjections (%zu found)  %8.3f s\n", found, ours_s);
  std::printf("  jq -c .                                %8.3f s\n", jq_s);
  std::printf("  ratio to jq                            %.2fx   (target <= 1.5x)\n", ours_s / jq_s);
  // Removes just the generated file; the folder is under HOME and may hold other sessions.
  fs::remove(file);
  return 0;
}
