// Skill discovery against a peer tool, in the same run on the same tree:
// 1,000 skill folders with 8 KiB instruction files spread over every tool
// folder discovery reads, one catalog beside `find` over the same folders
// printing the first 16 KiB of each SKILL.md (warm cache; target: within
// 1.5 times find).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "skills/skill_discovery.h"

namespace {

namespace fs = std::filesystem;
using namespace orvex;

constexpr int kSkills = 1000;

// The folder is made on the first call and the same path is returned after that, so the tree and
// the removal in main agree on it.
fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-skills-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// The roots list decides where the skills are written and is also what find is given, so both
// sides cover the same folders.
struct Tree {
  skills::SkillPlaces places;
  fs::path project;
  std::vector<std::string> roots;
};

// Built once, by whichever benchmark asks first, and before its timed loop starts.
const Tree& tree() {
  static const Tree t = [] {
    Tree out;
    fs::path home = work_dir() / "home";
    out.project = work_dir() / "project";
    // Home and the other places all lie under the work folder, so skills installed on the machine
    // cannot change the count.
    out.places.home = home.string();
    out.places.managed_settings = work_dir() / "managed";
    out.places.devin_config_root = work_dir() / "appdata";
    for (const char* tool : {".agents", ".claude", ".cursor", ".codex", ".opencode", ".pi", ".omp", ".fx", ".grok", ".hermes"}) {
      out.roots.push_back((out.project / tool / "skills").string());
      out.roots.push_back((home / tool / "skills").string());
    }
    for (const fs::path& p : {home / ".pi/agent/skills", home / ".omp/agent/skills", home / ".gemini/antigravity/skills",
                              home / ".config/devin/skills", out.places.devin_config_root / "devin/skills",
                              out.project / ".devin/skills"})
      out.roots.push_back(p.string());
    std::string body = "---\nname: NAME\ndescription: >\n  Reads and writes files of one kind.\n  Use when asked.\n---\n\n";
    body += std::string(8192 - body.size(), 'x');
    for (int i = 0; i < kSkills; ++i) {
      std::string name = "skill-" + std::to_string(i);
      // Deals the skills out in turn over the 26 roots: 1000 = 38 * 26 + 12, so the first 12 roots
      // get 39 and the others 38.
      fs::path dir = fs::path(out.roots[i % out.roots.size()]) / name;
      fs::create_directories(dir);
      std::string text = body;
      text.replace(text.find("NAME"), 4, name);
      // A name is longer than the NAME it replaces, so the text is cut back to size: skill-0 makes
      // 8195 bytes, and the last 3 filler bytes go.
      std::ofstream(dir / "SKILL.md", std::ios::binary) << text.substr(0, 8192);
    }
    return out;
  }();
  return t;
}

void BM_ListSkills1000(benchmark::State& state) {
  const Tree& t = tree();
  for (auto _ : state) {
    auto found = skills::discover_skills(t.project.string(), {}, t.places);
    // The names are all different, so a skill missed or listed twice shows up here as a wrong
    // count.
    if (found.size() != kSkills) return state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ListSkills1000)->Unit(benchmark::kMillisecond);

void BM_FindHeadSkills1000(benchmark::State& state) {
  const Tree& t = tree();
  std::vector<std::string> args = {"find"};
  args.insert(args.end(), t.roots.begin(), t.roots.end());
  // The closing + hands many files to one head, which keeps process starts few. The limit of 16384
  // is above the 8192 bytes of a file, so each is printed whole.
  for (const char* a : {"-name", "SKILL.md", "-exec", "head", "-c", "16384", "{}", "+"}) args.push_back(a);
  for (auto _ : state)
    if (!bench::run_program(args)) return state.SkipWithError("find failed");
}
BENCHMARK(BM_FindHeadSkills1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
