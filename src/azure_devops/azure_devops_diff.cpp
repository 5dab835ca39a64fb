#include "azure_devops/azure_devops_diff.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/utf8.h"
#include "common/uuid.h"
#include "git/git_runner.h"
#include "json/reader.h"
#include "platform/private_folder.h"
#include "trackers/tracker_json.h"

namespace orvex::azure_devops {

namespace {

namespace fs = std::filesystem;
using Content = AzureDevOpsItemContent;
using trackers::json_at;
using trackers::json_text;

constexpr const char* kNullDevice = "/dev/null";

struct Change {
  std::string path;
  std::string type;
};

std::string pull_request_path(const RepoParts& repo, std::int64_t number) {
  return "/" + percent_encode_segment(repo.project) + "/_apis/git/repositories/" +
         percent_encode_segment(repo.repository) + "/pullrequests/" + std::to_string(number);
}

std::string encode_item_path(std::string_view path) {
  std::string out;
  for (std::size_t pos = 0;;) {
    std::size_t cut = path.find('/', pos);
    out += percent_encode_segment(path.substr(pos, cut == std::string_view::npos ? std::string_view::npos : cut - pos));
    if (cut == std::string_view::npos) return out;
    out += '/';
    pos = cut + 1;
  }
}

std::string header_of(const std::string& path, bool has_old, bool has_new) {
  std::string header = "diff --git a/" + path + " b/" + path + "\n";
  if (!has_old) return header + "new file mode 100644\n--- /dev/null\n+++ b/" + path + "\n";
  if (!has_new) return header + "deleted file mode 100644\n--- a/" + path + "\n+++ /dev/null\n";
  return header + "--- a/" + path + "\n+++ b/" + path + "\n";
}

bool write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// The latest iteration's id and the new- and old-side commits; nothing when
// there is no usable iteration or commit.
struct Iteration {
  std::int64_t id = 0;
  std::string new_commit, old_commit;
};
std::optional<Iteration> latest_iteration(const json::Value& reply) {
  const json::Value* value = json_at(&reply, {"value"});
  if (!value || !value->is_array()) return std::nullopt;
  const json::Value* latest = nullptr;
  std::int64_t best = 0;
  for (const json::Value& element : value->as_array()) {
    auto id = trackers::json_int64(json_at(&element, {"id"}));
    if (id && *id >= 1 && *id >= best) {
      best = *id;
      latest = &element;
    }
  }
  if (!latest) return std::nullopt;
  Iteration it{best, json_text(latest, {"sourceRefCommit", "commitId"}), json_text(latest, {"commonRefCommit", "commitId"})};
  if (it.old_commit.empty()) it.old_commit = json_text(latest, {"targetRefCommit", "commitId"});
  if (it.new_commit.empty() || it.old_commit.empty()) return std::nullopt;
  return it;
}

std::vector<Change> change_list(const json::Value& reply) {
  std::vector<Change> changes;
  const json::Value* entries = json_at(&reply, {"changeEntries"});
  if (!entries || !entries->is_array()) return changes;
  for (const json::Value& entry : entries->as_array()) {
    const json::Value* item = json_at(&entry, {"item"});
    if (!item || trackers::json_true(item, "isFolder")) continue;
    std::string path = json_text(item, {"path"});
    path.erase(0, path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
    if (path.empty()) continue;
    changes.push_back({std::move(path), json_text(&entry, {"changeType"})});
  }
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.path < b.path; });
  changes.erase(std::unique(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.path == b.path; }),
                changes.end());
  return changes;
}

}  // namespace

Result<AzureDevOpsItemContent> azure_devops_fetch_item_content(const AzureDevOpsConfig& config, const RepoParts& repo,
                                                               const std::string& path, const std::string& commit) {
  std::string url = "/" + percent_encode_segment(repo.project) + "/_apis/git/repositories/" +
                    percent_encode_segment(repo.repository) + "/items?path=/" + encode_item_path(path) +
                    "&versionDescriptor.version=" + percent_encode_segment(trim_whitespace(commit)) +
                    "&versionDescriptor.versionType=commit&includeContent=true&api-version=" + kApiVersion;
  auto body = azure_devops_read_body(http::send(azure_devops_request(config, url, BodyMode::limited)), BodyMode::limited);
  if (!body.ok()) {
    if (body.error() == kNotFound) return Content{};
    return make_error(body.error());
  }
  if (body->status < 200 || body->status > 299) return make_error(azure_devops_error_message(body->status, body->bytes));
  if (body->too_large) return Content{Content::Kind::too_large, {}};
  Content content{Content::Kind::text, {}};
  std::string_view bytes = body->bytes;
  std::size_t start = bytes.find_first_not_of(" \t\n\r");
  bool read = false;
  if (start != std::string_view::npos && bytes[start] == '{')
    if (auto parsed = json::parse(bytes); parsed.ok() && parsed->is_object()) {
      if (trackers::json_true(&parsed.value(), "isTruncated")) return Content{Content::Kind::too_large, {}};
      if (const json::Value* text = json_at(&parsed.value(), {"content"}); text && text->is_string()) {
        content.text = text->as_string();
        read = true;
      }
    }
  if (!read) content.text = std::move(body->bytes);
  if (std::string_view(content.text).substr(0, 8000).find('\0') != std::string_view::npos)
    return Content{Content::Kind::binary, {}};
  return content;
}

namespace {

// The throw-away folder a diff hands its file versions to git in: a random
// "orvex-ado-diff-*" folder in the user's temporary folder, made when the
// first file needs it and removed with what is left in it when the diff is
// done. Each file's versions are named by its place in the change list, so
// the files diffed at the same time never meet.
class DiffFolder {
 public:
  DiffFolder() = default;
  DiffFolder(const DiffFolder&) = delete;
  DiffFolder& operator=(const DiffFolder&) = delete;
  ~DiffFolder() {
    std::error_code ignored;
    if (folder_) fs::remove_all(*folder_, ignored);
  }
  const std::optional<fs::path>& get() {
    std::call_once(made_, [this] {
      auto temp = platform::user_temp_folder();
      if (!temp.ok()) return;
      fs::path folder = temp.value() / ("orvex-ado-diff-" + new_uuid_v4());
      std::error_code ec;
      if (fs::create_directory(folder, ec) && !ec) folder_ = std::move(folder);
    });
    return folder_;
  }

 private:
  std::once_flag made_;
  std::optional<fs::path> folder_;
};

// The patch of one file from its two versions (an absent side is nullptr),
// with its added and deleted line counts; nothing when git cannot make one.
struct FilePatch {
  std::string patch;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
};
std::optional<FilePatch> git_file_patch(DiffFolder& folder, std::size_t index, const std::string& path,
                                        const std::string* old_text, const std::string* new_text) {
  if (!folder.get()) return std::nullopt;
  const fs::path old_file = *folder.get() / (std::to_string(index) + ".old");
  const fs::path new_file = *folder.get() / (std::to_string(index) + ".new");
  auto cleanup = [&] {
    std::error_code ignored;
    fs::remove(old_file, ignored);
    fs::remove(new_file, ignored);
  };
  if ((old_text && !write_bytes(old_file, *old_text)) || (new_text && !write_bytes(new_file, *new_text))) {
    cleanup();
    return std::nullopt;
  }
  git::DirectGitRun run;
  run.args = {"-c", "core.autocrlf=false", "-c", "core.safecrlf=false", "-c", "core.quotepath=false",
              std::string("-c"), std::string("core.attributesFile=") + kNullDevice, "diff", "--no-index", "--no-ext-diff",
              "--no-textconv", "--unified=3", "--no-color", "--",
              old_text ? old_file.filename().string() : kNullDevice, new_text ? new_file.filename().string() : kNullDevice};
  run.env = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", kNullDevice}};
  run.cwd = folder.get()->string();
  auto outcome = git::run_git_direct(run);
  cleanup();
  if (!outcome.ok() || (outcome->code != 0 && outcome->code != 1)) return std::nullopt;
  FilePatch result;
  std::string header = header_of(path, old_text != nullptr, new_text != nullptr);
  std::string kept;
  bool in_hunks = false;
  const std::string text = utf8_lossy(outcome->out);  // the lines are views into it
  for (std::string_view line : split_lines(text)) {
    if (line.size() >= 13 && line.substr(0, 13) == "Binary files ") return FilePatch{header, 0, 0};
    if (!in_hunks && line.substr(0, 2) != "@@") continue;
    in_hunks = true;
    kept.append(line).push_back('\n');
    if (line.substr(0, 1) == "+" && line.substr(0, 3) != "+++") ++result.additions;
    if (line.substr(0, 1) == "-" && line.substr(0, 3) != "---") ++result.deletions;
  }
  if (kept.empty()) {
    if (outcome->code == 1) return FilePatch{header, 0, 0};
    return std::nullopt;
  }
  result.patch = header + kept;
  return result;
}


// What one change of the list comes to: no patch and not counted, a version
// too large (not counted, the diff is truncated), or a counted file.
struct FileOutcome {
  enum class Kind { skipped, too_large, counted } kind = Kind::skipped;
  FilePatch file;
};

FileOutcome diff_one_file(const AzureDevOpsConfig& config, const RepoParts& repo, DiffFolder& folder, std::size_t index,
                          const Change& change, const std::string& old_commit, const std::string& new_commit) {
  std::string type = ascii_lower(change.type);
  std::optional<Content> old_side, new_side;
  if (type != "add") {
    auto fetched = azure_devops_fetch_item_content(config, repo, change.path, old_commit);
    if (!fetched.ok()) return {};
    old_side = std::move(fetched).value();
  }
  if (type != "delete") {
    auto fetched = azure_devops_fetch_item_content(config, repo, change.path, new_commit);
    if (!fetched.ok()) return {};
    new_side = std::move(fetched).value();
  }
  auto is = [](const std::optional<Content>& side, Content::Kind kind) { return side && side->kind == kind; };
  auto present = [](const std::optional<Content>& side) { return side && side->kind != Content::Kind::missing; };
  if (is(old_side, Content::Kind::too_large) || is(new_side, Content::Kind::too_large))
    return {FileOutcome::Kind::too_large, {}};
  if (is(old_side, Content::Kind::binary) || is(new_side, Content::Kind::binary))
    return {FileOutcome::Kind::counted,
            FilePatch{"diff --git a/" + change.path + " b/" + change.path + "\nBinary files a/" + change.path + " and b/" +
                          change.path + " differ\n",
                      0, 0}};
  if (!present(old_side) && !present(new_side)) return {};
  if (present(old_side) && present(new_side) && old_side->text == new_side->text)
    return {FileOutcome::Kind::counted, FilePatch{}};
  auto file = git_file_patch(folder, index, change.path, present(old_side) ? &old_side->text : nullptr,
                             present(new_side) ? &new_side->text : nullptr);
  if (!file) return {};
  return {FileOutcome::Kind::counted, std::move(*file)};
}

// Files fetched and diffed at the same time (their fetches are streams of
// one connection to a service that speaks HTTP/2, or go on as many
// connections as the client keeps per origin to one that does not); only
// their outcomes are taken in list order.
constexpr std::size_t kFilesAtOnce = http::kKeptPerOrigin;

// The outcome of each change the diff reaches, by its place in the list;
// those it does not reach stay skipped. Up to kFilesAtOnce workers each take
// the next file as soon as they are free (a slow file holds up no other). A
// file is started only when the files before it that were counted or are
// still running come to less than the file limit: each adds at most one to
// the count, so the file would be reached one by one as well, and no request
// is made that the limit would spare.
std::vector<FileOutcome> diff_files(const AzureDevOpsConfig& config, const RepoParts& repo, const Iteration& iteration,
                                    const std::vector<Change>& changes) {
  std::vector<FileOutcome> outcomes(changes.size());
  DiffFolder folder;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0, running = 0, counted = 0;
  auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return next == changes.size() || counted + running < kDiffFileLimit || running == 0; });
      if (next == changes.size() || counted + running >= kDiffFileLimit) return;
      const std::size_t index = next++;
      ++running;
      lock.unlock();
      FileOutcome outcome =
          diff_one_file(config, repo, folder, index, changes[index], iteration.old_commit, iteration.new_commit);
      lock.lock();
      outcomes[index] = std::move(outcome);
      --running;
      if (outcomes[index].kind == FileOutcome::Kind::counted) ++counted;
      changed.notify_all();
    }
  };
  {
    std::vector<std::jthread> workers;
    for (std::size_t k = 1; k < std::min(kFilesAtOnce, changes.size()); ++k) workers.emplace_back(work);
    work();
  }
  return outcomes;
}

}  // namespace

Result<WorkItemDiff> azure_devops_fetch_mr_diff(const AzureDevOpsConfig& config, const RepoParts& repo,
                                                std::int64_t number) {
  WorkItemDiff diff;
  std::string base = pull_request_path(repo, number);
  AzureDevOpsReply iterations = TRY(azure_devops_get(config, base + "/iterations?api-version=" + kApiVersion));
  auto iteration = latest_iteration(iterations.value);
  if (!iteration) return diff;
  AzureDevOpsReply reply = TRY(azure_devops_get(
      config, base + "/iterations/" + std::to_string(iteration->id) + "/changes?$top=100&api-version=" + kApiVersion));
  diff.truncated = reply.more;
  std::vector<Change> changes = change_list(reply.value);
  for (const Change& change : changes) diff.files.push_back({change.path, 0, 0});
  std::vector<FileOutcome> outcomes = diff_files(config, repo, *iteration, changes);
  std::size_t counted = 0;
  for (std::size_t next = 0; next < changes.size(); ++next) {
    if (counted == kDiffFileLimit) {
      diff.truncated = true;
      break;
    }
    FileOutcome& outcome = outcomes[next];
    if (outcome.kind == FileOutcome::Kind::too_large) diff.truncated = true;
    if (outcome.kind != FileOutcome::Kind::counted) continue;
    const FilePatch& file = outcome.file;
    diff.files[next].additions = static_cast<std::int64_t>(file.additions);
    diff.files[next].deletions = static_cast<std::int64_t>(file.deletions);
    diff.additions += static_cast<std::int64_t>(file.additions);
    diff.deletions += static_cast<std::int64_t>(file.deletions);
    ++counted;
    if (diff.patch.size() + file.patch.size() <= kDiffPatchLimit) diff.patch += file.patch;
    else diff.truncated = true;
  }
  return diff;
}

}  // namespace orvex::azure_devops
