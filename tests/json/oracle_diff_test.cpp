// Differential check against serde_json (Debian's packaged crates, built
// offline with cargo into the build folder): every case of the record table,
// the malformed-text table and a bounded set of mutated documents go through
// both readers, and any difference outside the known list fails. Skipped,
// with the reason, when cargo or the packaged crates are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "support/json_cases.h"

namespace fs = std::filesystem;

namespace orvex::json {
namespace {

const char* kRegistry = "/usr/share/cargo/registry";

// Cases travel to the checker one per line with tabs between fields, so inputs holding newlines,
// tabs or broken UTF-8 are sent as hex digits; a newline becomes "0a". The unsigned char matters:
// a negative byte would index before the digits.
std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += digits[c >> 4], out += digits[c & 15];
  return out;
}

// Takes the digits in pairs and ignores an odd one at the end. Text that is not hex makes stoi
// throw, which fails the test.
std::string unhex(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
  return out;
}

// Runs argv with stdin and stdout redirected to files; the exit status.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const fs::path& in, const fs::path& out, const fs::path& err) {
  // From here the child must leave through execvp or _exit. Returning would run the rest of the
  // tests a second time in the copied process, and a plain exit would flush buffers inherited from
  // the parent.
  pid_t pid = fork();
  if (pid == 0) {
    int fi = open(in.c_str(), O_RDONLY);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 127 is the shell's status for a command that could not be run; it serves for files that do
    // not open and for a failed execvp alike.
    if (fi < 0 || fo < 0 || fe < 0) _exit(127);
    dup2(fi, 0), dup2(fo, 1), dup2(fe, 2);
    // putenv keeps the pointer instead of copying the text. That holds here because env outlives
    // the child's use of it, up to the execvp.
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no normal exit status can equal, so a crash of the
  // checker is not taken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tries the folders of PATH first, then the usual install places under the cargo and user home
// folders. An empty result means no executable cargo was found.
std::string find_cargo() {
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':'))
      if (access((fs::path(dir) / "cargo").c_str(), X_OK) == 0) return (fs::path(dir) / "cargo").string();
  }
  const char* homes[] = {std::getenv("CARGO_HOME"), std::getenv("HOME"), "/root"};
  for (const char* home : homes) {
    if (!home) continue;
    for (fs::path p : {fs::path(home) / "bin/cargo", fs::path(home) / ".cargo/bin/cargo"})
      if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// Builds the checker once per build folder; its path, or empty with `why`.
fs::path build_oracle(std::string& why) {
  std::string cargo = find_cargo();
  // The comma operator stores the reason in why and then returns the empty path that tells the
  // caller to skip.
  if (cargo.empty()) return why = "cargo is not installed", fs::path();
  // The hyphen ends the crate's name, so a folder serde_json-1 or serde_derive-1 does not pass for
  // serde-.
  for (const char* crate : {"serde_json-", "serde_derive-", "serde-", "ryu-"}) {
    bool found = false;
    // Without this test the iterator would throw on a machine that has no registry folder, where a
    // skip is wanted.
    if (fs::exists(kRegistry))
      for (const auto& e : fs::directory_iterator(kRegistry))
        found |= e.path().filename().string().rfind(crate, 0) == 0;
    if (!found) return why = std::string("Debian crate ") + crate + " is not installed", fs::path();
  }
  // The project is copied into the build folder and built there, so files that cargo writes beside
  // the manifest stay out of the source tree.
  fs::path root = fs::path(ORVEX_BINARY).parent_path() / "json-oracle";
  fs::path exe = root / "target/release/json_oracle";
  fs::path src = fs::path(ORVEX_SOURCE_DIR) / "tests/json/oracle";
  fs::create_directories(root / "cargo-home");
  fs::create_directories(root / "project/src");
  fs::copy_file(src / "Cargo.toml", root / "project/Cargo.toml", fs::copy_options::overwrite_existing);
  fs::copy_file(src / "src/main.rs", root / "project/src/main.rs", fs::copy_options::overwrite_existing);
  // Points cargo at the packaged crates in place of crates.io and forbids network use. The unnamed
  // stream closes at the end of the statement, so the file is complete before cargo starts.
  std::ofstream(root / "cargo-home/config.toml")
      << "[source.crates-io]\nreplace-with = \"debian\"\n[source.debian]\ndirectory = \"" << kRegistry
      << "\"\n[net]\noffline = true\n";
  std::string home = "CARGO_HOME=" + (root / "cargo-home").string();
  std::string target = "CARGO_TARGET_DIR=" + (root / "target").string();
  int rc = run({cargo, "build", "--release", "--offline", "--quiet", "--manifest-path",
                (root / "project/Cargo.toml").string()},
               {home, target}, "/dev/null", root / "build.out", root / "build.err");
  // A failed build yields a reason too, made of the first line of cargo's error output. The test
  // is then skipped, not failed.
  if (rc != 0 || !fs::exists(exe)) {
    std::ifstream err(root / "build.err");
    std::string first;
    std::getline(err, first);
    return why = "the checker did not build: " + first, fs::path();
  }
  return exe;
}

// Compares two trees, letting only floats differ. The margin is relative: neighbouring doubles of
// normal size lie at most about 2.2e-16 of their value apart, so 4e-16 admits a last-place
// difference, while zero matches only zero.
bool close_floats(const Value& a, const Value& b) {
  if (a.kind() == Kind::Float && b.kind() == Kind::Float)
    return std::fabs(a.as_float() - b.as_float()) <= std::fabs(a.as_float()) * 4e-16;
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    if (a.as_array().size() != b.as_array().size()) return false;
    for (std::size_t i = 0; i < a.as_array().size(); ++i)
      if (!close_floats(a.as_array()[i], b.as_array()[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.as_object().size() != b.as_object().size()) return false;
    // Walks both objects in step, so equal members in a different order count as a difference.
    for (auto ia = a.as_object().begin(), ib = b.as_object().begin(); ia != a.as_object().end(); ++ia, ++ib)
      if (ia->key != ib->key || !close_floats(ia->value, ib->value)) return false;
    return true;
  }
  return a == b;
}

// Differences where the system's own wording holds over the 1.0.87 crate.
std::string known_difference(const std::string& ours, const std::string& theirs) {
  // Floats in messages: ours keep ".0" and use exponents ("3.0", "1e20").
  auto float_in = [](const std::string& s) {
    auto p = s.find("floating point `");
    // The phrase with its backtick is 16 characters long, so this keeps everything up to where the
    // number begins.
    return p == std::string::npos ? std::string() : s.substr(0, p + 16);
  };
  if (!float_in(ours).empty() && float_in(ours) == float_in(theirs)) {
    // Starts at the backtick that closes the number. With the head equal as well, only the number
    // itself may differ: `3.0` against `3` passes, but a different expectation or position after
    // it does not.
    auto tail = [](const std::string& s) { return s.substr(s.find('`', s.find("floating point `") + 16)); };
    if (tail(ours) == tail(theirs)) return "float wording in a message";
  }
  // The crate's fast float reading can be one unit in the last place off;
  // ours is correctly rounded.
  if (ours.rfind("ok ", 0) == 0 && theirs.rfind("ok ", 0) == 0) {
    // Drops the leading "ok " and reads the rest as JSON, so that the values are compared and not
    // their spelling.
    auto a = parse(ours.substr(3)), b = parse(theirs.substr(3));
    if (a.ok() && b.ok() && close_floats(*a, *b)) return "float rounding of the reference crate";
  }
  // The crate stops at 128 levels; we read 128 and fail at the 129th.
  if (theirs.find("recursion limit exceeded") != std::string::npos) return "recursion limit at 128";
  return {};
}

std::vector<RecordCase> generated_cases() {
  std::vector<RecordCase> cases;
  const std::vector<std::string> malformed = {
      "[1,2", "{\"a\":1", "\"abc", "", "  ", "[", "{\"a\" 1}", "[1 2]", "{\"a\":1 \"b\":2}", "nul", "trux",
      "[x]", "{a:1}", "\"\\q\"", "-x", "-", "01", "1.", "1.x", "1e", "1e+", "1ex", "1e400", "[-1e999]",
      "1e-400", "\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"", "\"a\x01\"", "\"\\ud800\"", "\"\\ud800\\u0041\"",
      "\"\\udc00\"", "\"\\u12", "\"\\u12zz\"", "\"\\ud83d\\ude00\"", "[1,]", "{\"a\":1,}", "1 2", "{} x",
      "\xEF\xBB\xBF{}", "[\n  1,\n  x]", "{,}", "[,1]", "{\"a\":}", "{\"a\"", "{\"a\":1,", "[1,", "[\"\n\"]",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
      "-0", "-0.0", "0.1", "1e20", "1.5e-7", "123456789.123456789e-3", "[1e308, 1.7976931348623157e308]",
      std::string(127, '[') + std::string(127, ']'), std::string(130, '[')};
  for (const auto& t : malformed) cases.push_back({"Value", "text", t, ""});
  // Mutations of small documents: deterministic, bounded.
  const std::vector<std::string> seeds = {
      R"({"id":"a","title":"t","done":true})", R"(["a","b",false])",
      R"({"a":1,"b":[2,3.5,-4],"c":{"d":null,"e":"x\ny"},"list":[1,2],"provider":"codex"})",
      R"({"sub":{"id":"i","title":"t","done":false},"subs":[["a","b",true]],"status":"blocked"})",
      R"({"claude":null})", R"("in_progress")"};
  const std::vector<std::string> records = {"Value", "Subtask", "Kinds", "Holder", "Provider", "BoardStatus", "Card"};
  const std::string alphabet = "{}[],:\"\\ntf0-1.e5 x\x01\xff";
  // A fixed seed and plain remainders, not a library distribution whose results may vary between
  // implementations, produce the same 3,000 cases in each run, so a failure can be repeated.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 3000; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 3);
    // Stops on an empty string, where the remainder by its size would divide by zero.
    for (int k = 0; k < edits && !s.empty(); ++k) {
      std::size_t at = rng() % s.size();
      // One edit removes a byte, inserts one or overwrites one. The alphabet is mostly JSON
      // punctuation, which keeps many results close to valid, plus a control byte and a byte that
      // UTF-8 never uses.
      switch (rng() % 3) {
        case 0: s.erase(at, 1); break;
        case 1: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        default: s[at] = alphabet[rng() % alphabet.size()];
      }
    }
    cases.push_back({records[rng() % records.size()], rng() % 2 ? "text" : "tree", s, ""});
  }
  return cases;
}

TEST(JsonOracle, AgreesWithReferenceReaderOutsideKnownDifferences) {
  std::string why;
  fs::path exe = build_oracle(why);
  if (exe.empty()) GTEST_SKIP() << why;

  std::vector<RecordCase> cases = record_cases();
  for (auto& c : generated_cases()) cases.push_back(std::move(c));
  // Climbs from target/release/json_oracle back to the json-oracle folder.
  fs::path dir = exe.parent_path().parent_path().parent_path();
  {
    // The enclosing block closes the stream, which flushes the cases to disk before the checker
    // opens them.
    std::ofstream in(dir / "cases.in");
    for (const auto& c : cases) in << c.record << '\t' << c.form << '\t' << hex(c.input) << '\n';
  }
  ASSERT_EQ(run({exe.string()}, {}, dir / "cases.in", dir / "cases.out", dir / "cases.err"), 0);
  std::ifstream out(dir / "cases.out");
  std::map<std::string, int> known;
  int unexplained = 0;
  for (const auto& c : cases) {
    std::string line;
    // Answers are matched to cases by position alone: line n of the output belongs to case n, so a
    // missing line makes the rest meaningless and ends the test.
    ASSERT_TRUE(std::getline(out, line)) << "checker output ended early";
    std::string theirs = unhex(line);
    std::string ours = run_record_case(c.record, c.form, c.input);
    if (ours == theirs) continue;
    std::string reason = known_difference(ours, theirs);
    if (!reason.empty()) {
      ++known[reason];
      continue;
    }
    ++unexplained;
    ADD_FAILURE() << c.record << " " << c.form << " input " << ::testing::PrintToString(c.input)
                  << "\n  ours:   " << ours << "\n  serde:  " << theirs;
    // Ends the comparison at the 41st unexplained difference, enough to show a pattern without
    // flooding the log.
    if (unexplained > 40) break;
  }
  for (const auto& [reason, count] : known) std::cout << "known difference: " << reason << " x" << count << "\n";
}

}  // namespace
}  // namespace orvex::json
