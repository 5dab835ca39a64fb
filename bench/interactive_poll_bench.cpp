// The interactive Claude poll and folder trust against plain tools on the
// same files: a poll taking 1 MiB of new lines at the end of a 200 MB
// transcript beside `tail -c +OFFSET | head -c 1048576 | wc -l`, a poll of
// one 64 MiB line (its long strings shortened) beside `jq -c .` of that
// line, and the trust edit of a 20 MB configuration beside `jq -c .`.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "claude_folder_trust/claude_folder_trust.h"
#include "claude_interactive/interactive_poll.h"
#include "claude_interactive/interactive_session.h"
#include "peer_timing.h"

namespace fs = std::filesystem;
using orvex::bench::median_of;
using orvex::bench::run_quietly;
using namespace orvex::claude_interactive;

namespace {

// The session is made with this id and the transcript file is named after it, so the two have to
// stay the same.
constexpr const char* kNative = "5f0c2a1e-7b3d-4c8e-9a6f-1d2e3f4a5b6c";

// Adds whole words until the text has at least the asked number of bytes, so it may run over by up
// to 6. The pool is already fit for the inside of a JSON string: its last entry carries its own
// backslashes, and callers add no escaping.
std::string words(std::mt19937& rng, std::size_t bytes) {
  static const char* pool[] = {"the", "agent", "reads", "files", "and", "writes", "tests", "déjà", "vu", "\\\"q\\\""};
  std::string out;
  while (out.size() < bytes) out += std::string(pool[rng() % 10]) + " ";
  return out;
}

std::string assistant_line(std::mt19937& rng, std::size_t text_bytes) {
  return R"({"type":"assistant","uuid":"u)" + std::to_string(rng()) + R"(","message":{"role":"assistant","content":[{"type":"text","text":")" +
         words(rng, text_bytes) + "\"}]}}\n";
}

// Holds one session, registered under "bench", that all the timed polls share. The transcript path
// is set once here; what the path leads to can be changed later by renaming files.
struct Poller {
  InteractiveHost host;
  std::shared_ptr<InteractiveSession> session;
  Poller(const fs::path& home, const fs::path& transcript) {
    session = std::make_shared<InteractiveSession>(kNative, home, new_interactive_session_state());
    (void)host.insert_if_unowned("bench", session);
    std::lock_guard lock(session->state_lock);
    session->state.transcript_path = transcript;
  }
  // Sets the offset back before polling, so that each timed run reads the same bytes whatever the
  // last poll left in the state. The inner block gives up the state lock before the poll begins. A
  // failed poll ends the program, since its time would mean nothing.
  std::size_t poll_from(std::uint64_t offset) {
    {
      std::lock_guard lock(session->state_lock);
      session->state.transcript_offset = offset;
    }
    auto reply = poll_claude_interactive(host, "bench", 0);
    if (!reply) {
      std::fprintf(stderr, "poll failed: %s\n", reply.error().c_str());
      std::exit(1);
    }
    return reply->lines.size();
  }
};

// The ratio is our time over the peer's, so 0.50x means twice as fast. The target is only printed
// and does not change the exit code.
void report(const char* what, double ours, const char* peer, double theirs) {
  std::printf("  %-48s %8.4f s\n", what, ours);
  std::printf("  %-48s %8.4f s\n", peer, theirs);
  std::printf("  ratio                                            %.2fx   (target <= 2x)\n", ours / theirs);
}

}  // namespace

int main() {
  const char* home_env = std::getenv("HOME");
  const fs::path home = fs::path(home_env ? home_env : "/tmp") / "interactive-poll-bench";
  // Clears what an earlier run left behind if it ended through one of the exit calls, which skip
  // the removal at the end.
  fs::remove_all(home);
  const fs::path folder = home / "projects" / "-work-app";
  fs::create_directories(folder);
  const fs::path transcript = folder / (std::string(kNative) + ".jsonl");
  // The fixed seed gives the same files on each run.
  std::mt19937 rng(7);

  // 200 MB of transcript lines of about 2 KB.
  std::uint64_t offset = 0;
  {
    std::ofstream out(transcript, std::ios::binary);
    std::uint64_t written = 0;
    while (written < 200u * 1000 * 1000) {
      const auto line = assistant_line(rng, 2000);
      out << line;
      written += line.size();
      // Keeps the last line end that still has two full reads after it, so the poll starts on a
      // line boundary and cannot run out of text. With a read size of 1 MiB the limit is
      // 200,000,000 - 2,097,152 = 197,902,848.
      if (written <= 200u * 1000 * 1000 - 2 * kTranscriptReadBytes) offset = written;
    }
  }
  std::printf("interactive_poll: %.0f MB transcript, polling from offset %llu\n", fs::file_size(transcript) / 1e6,
              static_cast<unsigned long long>(offset));
  Poller poller(home, transcript);
  std::size_t lines = 0;
  const double poll_s = median_of(7, [&] { lines = poller.poll_from(offset); });
  // tail counts bytes from 1, so skipping 2,000 bytes is written +2001.
  const std::string tail = "tail -c +" + std::to_string(offset + 1) + " '" + transcript.string() + "' | head -c 1048576 | wc -l";
  const double tail_s = median_of(7, [&] { run_quietly({"sh", "-c", tail}); });
  std::printf("  (%zu lines in the poll)\n", lines);
  report("poll of 1 MiB of new lines", poll_s, "tail -c +OFFSET | head -c 1048576 | wc -l", tail_s);

  // One line of 64 MiB whose text is a single long string.
  const fs::path huge = folder / "huge.jsonl";
  {
    std::ofstream out(huge, std::ios::binary);
    // The 4096 bytes held back leave room for the JSON around the text and for the overrun of
    // words(), which keeps the whole line under kLongestLine.
    const auto line = assistant_line(rng, kLongestLine - 4096);
    out << line;
  }
  // The poll names the transcript by the conversation's id: give the huge line that name.
  fs::rename(transcript, folder / "big.jsonl");
  // The 200 MB file had to move away first, because a rename onto an existing name replaces that
  // file. The poller keeps its path and now reaches the huge line.
  fs::rename(huge, transcript);
  // The file is a single line, so the poll starts at 0.
  const double huge_s = median_of(5, [&] { lines = poller.poll_from(0); });
  const double jq_s = median_of(5, [&] { run_quietly({"jq", "-c", ".", transcript.string()}); });
  report("poll of one 64 MiB line", huge_s, "jq -c . of that line", jq_s);

  // Trust on a 20 MB configuration with many projects.
  const fs::path config_dir = home / "config";
  fs::create_directories(config_dir);
  const fs::path config = config_dir / ".claude.json";
  {
    std::ofstream out(config, std::ios::binary);
    out << "{\n  \"numStartups\": 12,\n  \"projects\": {\n";
    std::size_t written = 0;
    for (int i = 0; written < 20u * 1000 * 1000; ++i) {
      const std::string entry = "    \"/home/dev/project-" + std::to_string(i) +
                                "\": {\n      \"allowedTools\": [],\n      \"history\": [\"" + words(rng, 600) +
                                "\"],\n      \"hasTrustDialogAccepted\": false\n    },\n";
      out << entry;
      written += entry.size();
    }
    // Each entry above ends in a comma, so this last empty project is needed to close the object
    // as valid JSON.
    out << "    \"/home/dev/last\": {}\n  }\n}\n";
  }
  int run = 0;
  const double trust_s = median_of(5, [&] {
    // A new folder for each run gives the edit something to write each time. A repeated folder
    // would already be trusted, and the check below accepts no outcome but Written.
    const auto project = home / ("trusted-" + std::to_string(run++));
    fs::create_directories(project);
    if (orvex::claude_folder_trust::trust_claude_folder(config_dir, project.string()) !=
        orvex::claude_folder_trust::FolderTrustOutcome::Written) {
      std::fprintf(stderr, "trust did not write\n");
      std::exit(1);
    }
  });
  // jq reads the configuration after the trust edits, so its input also holds the projects they
  // added.
  const double trust_jq_s = median_of(5, [&] { run_quietly({"jq", "-c", ".", config.string()}); });
  std::printf("  (configuration %.1f MB)\n", fs::file_size(config) / 1e6);
  report("trust on a 20 MB configuration", trust_s, "jq -c . of that file", trust_jq_s);
  fs::remove_all(home);
  return 0;
}
