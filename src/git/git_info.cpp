/*
 * Finds the branch and repository name for a folder, and a repository's default remote and branch.
 * cached_git_info ties the first part together: it serves a young cache entry, else reads the
 * repository's files, and stores that answer when the files settle it. When they do not, a
 * detached thread, at most one per folder, asks git and stores the result, while the caller at
 * once gets the older entry or the file facts. The cache and the set of running refreshes are
 * shared by the process, each behind its own mutex. The default remote and branch are asked from
 * git on each call.
 */
#include "git/git_info.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "git/git_runner.h"

namespace orvex::git {

namespace fs = std::filesystem;

namespace {

// The result is a view into the caller's text and must not outlive it. The casts matter because
// isspace is undefined for negative char values, which bytes above 127 can be.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An empty file gives an empty text, not nullopt: inserting no characters sets a fail bit on `ss`,
// not a bad bit on `in`.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

// "/srv/app/" has an empty filename because of the trailing slash, so its parent "/srv/app"
// supplies "app". The root "/" has no name at all and gives nothing.
std::optional<std::string> last_component(const fs::path& path) {
  auto name = path.filename().string();
  if (name.empty()) name = path.parent_path().filename().string();
  if (name.empty()) return std::nullopt;
  return name;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Thread names hold at most 15 bytes.
constexpr const char* kRefreshThreadName = "git-info-refres";

// Seconds added to the cache's clock. Atomic, because it can be changed while other threads read
// the time without a common lock.
std::atomic<long long> g_clock_offset_s{0};

std::chrono::steady_clock::time_point cache_now() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(g_clock_offset_s.load());
}

// `stored_at` is taken from cache_now(), so ages must be measured against cache_now() too, or the
// offset would distort them.
struct CacheEntry {
  std::chrono::steady_clock::time_point stored_at;
  GitInfo info;
};

// Refresh threads are detached and may still run while the process exits, so
// the state they touch is never destroyed.
struct CacheState {
  std::mutex cache_mutex;
  std::map<fs::path, CacheEntry> cache;
  // No path holds this and `cache_mutex` together, so the two have no lock order to respect.
  std::mutex refreshing_mutex;
  // Folders whose refresh is under way. cached_git_info adds one before starting its thread; a
  // folder left in here would never be refreshed again.
  std::set<fs::path> refreshing;
};

CacheState& cache_state() {
  static auto* state = new CacheState;
  return *state;
}

// The key is the folder as asked for, not the repository's top, so two folders of one repository
// have separate entries. Called by callers and refresh threads alike; the last store wins.
void store_git_info(const std::string& folder, const GitInfo& info) {
  auto& state = cache_state();
  std::lock_guard lock(state.cache_mutex);
  state.cache[fs::path(folder)] = CacheEntry{cache_now(), info};
}

void git_info_refresh_done(const std::string& folder) {
  auto& state = cache_state();
  std::lock_guard lock(state.refreshing_mutex);
  state.refreshing.erase(fs::path(folder));
}

}  // namespace

bool is_commit_id(std::string_view id) {
  return (id.size() == 40 || id.size() == 64) &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// "git@host:team/app.git/" loses the slash, then ".git", and the part after the last "/" or ":" is
// "app". Cutting at ":" too handles "host:app.git".
std::optional<std::string> repository_name_from_url(std::string_view url) {
  std::string_view s = trim(url);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  while (s.size() >= 4 && s.substr(s.size() - 4) == ".git") s.remove_suffix(4);
  auto cut = s.find_last_of("/:");
  std::string_view part = trim(cut == std::string_view::npos ? s : s.substr(cut + 1));
  // No "/" is left after the cut, so this catches backslashes: "C:\repos\app" is cut after the
  // colon, and "\repos\app" is refused.
  if (part.empty() || part == "." || part == ".." || part.find_first_of("/\\") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(part);
}

// Reads only as much of the config syntax as it takes to find the URL of "origin". Anything that
// could change the answer in a way this parser does not follow ends it with Unsupported, which
// makes read_git_info_from_files report its facts as incomplete.
GitConfigOrigin parse_git_config_sections(std::string_view text) {
  using Kind = GitConfigOrigin::Kind;
  const GitConfigOrigin unsupported{Kind::Unsupported, {}};
  std::string section;
  std::optional<std::string> subsection;
  std::optional<std::string> origin;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // After the last line `pos` goes one past the size, which ends the loop; an empty text makes
    // one pass over an empty line.
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view line = trim(raw);
    if (line.empty()) continue;
    if (line.front() == '[') {
      auto close = line.find(']');
      if (close == std::string_view::npos) return unsupported;
      std::string_view header = trim(line.substr(1, close - 1));
      auto ws = std::find_if(header.begin(), header.end(), is_space);
      subsection.reset();
      if (ws != header.end()) {
        size_t at = static_cast<size_t>(ws - header.begin());
        // In the quoted form the section is lowered but the subsection keeps its case, as git
        // compares them: [Remote "Origin"] is not the remote "origin".
        section = lower(header.substr(0, at));
        std::string_view rest = trim(header.substr(at));
        if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return unsupported;
        std::string_view inner = rest.substr(1, rest.size() - 2);
        std::string sub;
        for (size_t i = 0; i < inner.size(); ++i) {
          if (inner[i] == '\\') {
            if (i + 1 >= inner.size()) return unsupported;
            // A backslash in a quoted subsection makes the next character literal, whatever it is.
            sub += inner[++i];
          } else {
            sub += inner[i];
          }
        }
        subsection = sub;
      } else {
        // The dotted form is lowered as a whole, so [Remote.Origin] gives section "remote" and
        // subsection "origin".
        std::string h = lower(header);
        auto dot = h.find('.');
        if (dot != std::string::npos) {
          section = h.substr(0, dot);
          subsection = h.substr(dot + 1);
        } else {
          section = h;
        }
      }
      // An include (or includeIf, matched by the prefix) brings in settings from other files, and
      // a "url" section can rewrite remote URLs, so this text alone no longer decides the answer.
      if (section.rfind("include", 0) == 0 || section == "url") return unsupported;
      continue;
    }
    if (line.front() == '#' || line.front() == ';') continue;
    // A trailing backslash continues the value on the next line, which this line-by-line loop does
    // not join. Comments are skipped first, so one ending in a backslash does no harm.
    if (line.back() == '\\') return unsupported;
    auto eq = line.find('=');
    std::string name = lower(trim(eq == std::string_view::npos ? line : line.substr(0, eq)));
    std::optional<std::string_view> value;
    if (eq != std::string_view::npos) value = line.substr(eq + 1);
    // Another ref storage means the HEAD file need not name the branch, and core.worktree puts the
    // working tree somewhere other than beside ".git". Both names are compared in lower case
    // because `name` was lowered.
    if (section == "extensions" && !subsection && name == "refstorage") return unsupported;
    if (section == "core" && !subsection && name == "worktree") return unsupported;
    // Only the first url counts, even an empty one, since `origin` is then set; a key without "="
    // has no value and is refused.
    if (section == "remote" && subsection == std::string("origin") && name == "url" && !origin) {
      if (!value) return unsupported;
      std::string_view v = trim(*value);
      std::string decoded;
      bool quoted = false;
      for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == '"') {
          // Inside quotes "#" and ";" are ordinary characters; outside they begin a comment. The
          // value "a#b" # x, with its quotes, decodes to a#b once the space before the comment is
          // dropped.
          quoted = !quoted;
        } else if (!quoted && (c == '#' || c == ';')) {
          break;
        } else if (c == '\\') {
          if (i + 1 >= v.size()) return unsupported;
          char n = v[++i];
          if (n == 'n') decoded += '\n';
          else if (n == 't') decoded += '\t';
          else if (n == '"') decoded += '"';
          else if (n == '\\') decoded += '\\';
          else return unsupported;
        } else {
          decoded += c;
        }
      }
      if (quoted) return unsupported;
      while (!decoded.empty() && is_space(decoded.back())) decoded.pop_back();
      origin = decoded;
    }
  }
  if (origin && !origin->empty()) return GitConfigOrigin{Kind::Url, *origin};
  return GitConfigOrigin{Kind::NoOrigin, {}};
}

// `complete` must point to a bool, as it is written before anything else. It stays true when the
// folder is missing or in no repository: git would add nothing, and the answer can be cached.
GitInfo read_git_info_from_files(const std::string& folder, bool* complete) {
  using Kind = GitConfigOrigin::Kind;
  *complete = true;
  fs::path dir(folder);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return GitInfo{std::nullopt, last_component(dir)};
  fs::path git_dir, top;
  for (fs::path d = dir;; d = d.parent_path()) {
    fs::path dot_git = d / ".git";
    if (fs::is_directory(dot_git, ec)) {
      git_dir = dot_git;
      top = d;
      break;
    }
    if (auto text = read_file(dot_git)) {
      std::string_view t = trim(*text);
      if (t.size() > 6 && t.rfind("gitdir:", 0) == 0) {
        // Linked worktrees and submodules have a ".git" file instead of a directory. A relative
        // target is taken from the folder holding that file; an absolute one replaces `d` in the
        // join. A file without a target lets the search go on upwards, unlike in git_head_branch.
        git_dir = d / fs::path(std::string(trim(t.substr(7))));
        top = d;
        break;
      }
    }
    // The root is its own parent, so without this test the walk would never end.
    if (!d.has_parent_path() || d.parent_path() == d) return GitInfo{std::nullopt, last_component(dir)};
  }
  auto fallback_name = last_component(top);
  auto head = read_file(git_dir / "HEAD");
  if (!head) {
    *complete = false;
    return GitInfo{std::nullopt, fallback_name};
  }
  fs::path common = git_dir;
  // A linked worktree has its own HEAD but shares the main repository's config; "commondir" leads
  // there, usually by a path relative to `git_dir`.
  if (auto commondir = read_file(git_dir / "commondir")) common = git_dir / std::string(trim(*commondir));
  auto main_origin = parse_git_config_sections(read_file(common / "config").value_or(""));
  // A worktree's own config can override the shared one. Its URL is not used here, but anything
  // other than "no origin" makes the facts incomplete, so git is asked.
  auto worktree_config = read_file(git_dir / "config.worktree");
  std::optional<GitConfigOrigin> worktree_origin;
  if (worktree_config) worktree_origin = parse_git_config_sections(*worktree_config);

  GitInfo info;
  info.name = fallback_name;
  if (main_origin.kind == Kind::Url) {
    if (auto name = repository_name_from_url(main_origin.url)) info.name = name;
  }
  // Stays false for a detached HEAD, so git is asked even though 7 digits are at hand: its own
  // short id may be longer.
  bool on_branch = false;
  std::string_view h = trim(*head);
  if (h.rfind("ref:", 0) == 0) {
    std::string_view ref = trim(h.substr(4));
    constexpr std::string_view kHeads = "refs/heads/";
    if (ref.rfind(kHeads, 0) == 0) {
      std::string_view name = ref.substr(kHeads.size());
      // A repository with reftable storage keeps "refs/heads/.invalid" in HEAD as a placeholder,
      // which must not be shown as a branch.
      if (!name.empty() && name != "HEAD" && name != ".invalid") {
        info.branch = std::string(name);
        on_branch = true;
      }
    }
  } else if (h.size() >= 40 && std::all_of(h.begin(), h.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    info.branch = std::string(h.substr(0, 7));
  }
  *complete = on_branch && main_origin.kind != Kind::Unsupported &&
              (!worktree_origin || worktree_origin->kind == Kind::NoOrigin);
  return info;
}

std::optional<std::string> git_head_branch(const std::string& folder) {
  std::error_code ec;
  fs::path git_dir;
  for (fs::path d(folder);; d = d.parent_path()) {
    fs::path dot_git = d / ".git";
    auto status = fs::status(dot_git, ec);
    if (fs::is_directory(status)) {
      git_dir = dot_git;
      break;
    }
    // Whatever exists here without being a directory ends the search, so an unreadable or
    // malformed ".git" file gives nothing rather than the branch of an outer repository.
    if (fs::exists(status)) {
      auto text = read_file(dot_git);
      if (!text) return std::nullopt;
      std::string_view t = trim(*text);
      if (t.rfind("gitdir:", 0) != 0) return std::nullopt;
      fs::path target(std::string(trim(t.substr(7))));
      git_dir = target.is_absolute() ? target : d / target;
      break;
    }
    if (!d.has_parent_path() || d.parent_path() == d) return std::nullopt;
  }
  auto head = read_file(git_dir / "HEAD");
  if (!head) return std::nullopt;
  std::string_view h = trim(*head);
  if (h.size() < 4) return std::nullopt;
  if (h.rfind("ref:", 0) == 0) {
    std::string_view ref = trim(h.substr(4));
    constexpr std::string_view kHeads = "refs/heads/";
    // "refs/heads/feature/x" gives "feature/x", while "refs/bisect/y" stays whole.
    if (ref.rfind(kHeads, 0) == 0) ref.remove_prefix(kHeads.size());
    if (ref.empty()) return std::nullopt;
    return std::string(ref);
  }
  if (h.size() >= 7 &&
      std::all_of(h.begin(), h.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
    return std::string(h.substr(0, 7));
  return std::nullopt;
}

// Up to four git runs follow one another, each with its own 5 s limit, so this can block for many
// seconds; cached_git_info calls it only on the refresh thread.
GitInfo read_git_info(const std::string& folder) {
  using namespace std::chrono_literals;
  auto top = git_trimmed_output(folder, {"rev-parse", "--show-toplevel"}, 5s);
  std::error_code ec;
  if (!top || !fs::is_directory(*top, ec)) return GitInfo{std::nullopt, last_component(fs::path(folder))};
  GitInfo info;
  auto symbolic = git_trimmed_output(*top, {"symbolic-ref", "--short", "HEAD"}, 5s);
  // symbolic-ref fails on a detached HEAD, and the short commit id takes the branch's place. It
  // still works on a branch without commits.
  if (symbolic && *symbolic != "HEAD") {
    info.branch = symbolic;
  } else {
    info.branch = git_trimmed_output(*top, {"rev-parse", "--short", "HEAD"}, 5s);
  }
  if (auto url = git_trimmed_output(*top, {"remote", "get-url", "origin"}, 5s)) info.name = repository_name_from_url(*url);
  if (!info.name) info.name = last_component(fs::path(*top));
  return info;
}

GitInfo cached_git_info(const std::string& folder) {
  using namespace std::chrono;
  auto& state = cache_state();
  std::optional<GitInfo> stale;
  {
    // Held only for the sweep and the lookup. The file reads below run unlocked, so a slow disk
    // does not hold up callers for other folders.
    std::lock_guard lock(state.cache_mutex);
    auto now = cache_now();
    for (auto it = state.cache.begin(); it != state.cache.end();) {
      // Each call sweeps the whole cache, so folders no longer asked for leave it after ten
      // minutes.
      if (duration_cast<seconds>(now - it->second.stored_at).count() >= 600) {
        it = state.cache.erase(it);
      } else {
        ++it;
      }
    }
    auto it = state.cache.find(fs::path(folder));
    if (it != state.cache.end()) {
      // Ages are cut to whole seconds: 2.9 s counts as 2 and is served, 3.0 s is not. An entry
      // from 3 to 599 s old is kept as the fallback in `stale`.
      if (duration_cast<seconds>(now - it->second.stored_at).count() < 3) return it->second.info;
      stale = it->second.info;
    }
  }
  bool complete = false;
  GitInfo facts = read_git_info_from_files(folder, &complete);
  if (complete) {
    store_git_info(folder, facts);
    return facts;
  }
  bool start = false;
  {
    std::lock_guard lock(state.refreshing_mutex);
    // insert reports false when the folder is already there, so callers arriving together start
    // one thread between them.
    start = state.refreshing.insert(fs::path(folder)).second;
  }
  if (start) {
    try {
      // `folder` is captured by copy because the detached thread can outlive this call and its
      // argument.
      std::thread([folder] {
        pthread_setname_np(pthread_self(), kRefreshThreadName);
        // An exception leaving a thread's function would end the process. Swallowing it keeps the
        // old entry and lets the mark below be removed, so a later call can try again.
        try {
          store_git_info(folder, read_git_info(folder));
        } catch (...) {
        }
        git_info_refresh_done(folder);
      }).detach();
    } catch (...) {
      // Starting a thread can throw when the system has none to give; without this the folder
      // would stay marked as refreshing.
      git_info_refresh_done(folder);
    }
  }
  // An older entry is preferred to incomplete file facts, as it came from git or from files that
  // settled the answer. The refreshed facts reach a later call.
  return stale ? *stale : facts;
}

}  // namespace orvex::git

namespace orvex::git {

void advance_git_info_clock_for_tests(std::chrono::seconds by) { g_clock_offset_s += by.count(); }

std::optional<std::string> git_default_remote(const std::string& folder) {
  auto answer = git_trimmed_output(folder, {"remote"});
  if (!answer) return std::nullopt;
  std::optional<std::string> first;
  std::string_view rest = *answer;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = trim(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    // "origin" wins wherever it is listed: "backup" then "origin" gives "origin", so the loop runs
    // past the first name.
    if (line == "origin") return std::string("origin");
    if (!line.empty() && !first) first = std::string(line);
  }
  return first;
}

bool git_ref_exists(const std::string& folder, const std::string& ref) {
  // With --quiet an accepted ref prints nothing, so the presence of a result counts, not its text.
  return git_output(folder, {"show-ref", "--verify", "--quiet", ref}).has_value();
}

std::optional<std::string> git_default_branch(const std::string& folder, const std::optional<std::string>& remote) {
  if (remote) {
    if (auto head = git_trimmed_output(folder, {"symbolic-ref", "--short", "refs/remotes/" + *remote + "/HEAD"})) {
      // Cut at the first slash only: "origin/release/2" gives "release/2".
      auto slash = head->find('/');
      return slash == std::string::npos ? *head : head->substr(slash + 1);
    }
    for (const char* name : {"main", "master"})
      if (git_ref_exists(folder, "refs/remotes/" + *remote + "/" + name)) return std::string(name);
  }
  // Reached without a remote, or when the remote has neither its HEAD nor these two branches.
  for (const char* name : {"main", "master"})
    if (git_ref_exists(folder, std::string("refs/heads/") + name)) return std::string(name);
  return std::nullopt;
}

}  // namespace orvex::git
