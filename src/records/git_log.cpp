/*
 * Turns the raw text of git's log into commits and prepares file pairs for the diff view. The log
 * parser walks the output once with a single position: six fields that end in NUL, then a subject
 * that ends in the record separator. The sixth field goes to the decoration reader, which adds
 * refs to the commit being built. Any malformed record makes the whole parse fail, so callers get
 * all commits or an error.
 */
#include "records/git_log.h"

#include <charconv>

#include "common/text.h"
#include "common/utf8.h"

namespace orvex::records {

namespace {

constexpr std::string_view kHeadArrow = "HEAD -> ";
constexpr std::string_view kTag = "tag: ";

// The "/" after the name is required, so a remote "or" does not claim "origin/main". The length
// test comes first and keeps `piece[r.size()]` in range.
bool starts_with_remote(std::string_view piece, const std::vector<std::string>& remotes) {
  for (const std::string& r : remotes)
    if (!r.empty() && piece.size() > r.size() && piece.substr(0, r.size()) == r && piece[r.size()] == '/')
      return true;
  return false;
}

Error malformed() { return make_error("git log printed output of an unexpected shape"); }

}  // namespace

void apply_git_decoration(std::string_view decoration, const std::vector<std::string>& remotes,
                          GitCommit& commit) {
  std::size_t start = 0;
  // With `<=` an empty decoration still makes one pass, whose empty piece is skipped. The last
  // piece sets `start` to size + 1, which ends the loop.
  while (start <= decoration.size()) {
    std::size_t comma = decoration.find(',', start);
    std::size_t end = comma == std::string_view::npos ? decoration.size() : comma;
    std::string_view piece = trim_unicode_space(decoration.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    if (piece == "HEAD") {
      commit.head = true;
    } else if (piece.starts_with(kHeadArrow)) {
      commit.head = true;
      commit.refs.push_back({std::string(piece.substr(kHeadArrow.size())), "local"});
    } else if (piece.starts_with(kTag)) {
      // Tested before the "/HEAD" rule, so a tag named "x/HEAD" is kept. That rule in turn comes
      // before the remote test, or "origin/HEAD" would be listed as a remote branch.
      commit.refs.push_back({std::string(piece.substr(kTag.size())), "tag"});
    } else if (piece.ends_with("/HEAD")) {
      continue;
    } else if (starts_with_remote(piece, remotes)) {
      commit.refs.push_back({std::string(piece), "remote"});
    } else {
      commit.refs.push_back({std::string(piece), "local"});
    }
  }
}

Result<std::vector<GitCommit>> parse_git_log(std::string_view output, const std::vector<std::string>& remotes) {
  std::vector<GitCommit> commits;
  std::size_t pos = 0;
  auto skip_breaks = [&] {
    while (pos < output.size() && (output[pos] == '\n' || output[pos] == '\r')) ++pos;
  };
  // Empty output, or only line breaks, thus gives an empty list and not an error.
  skip_breaks();
  while (pos < output.size()) {
    std::string_view fields[6];
    for (auto& f : fields) {
      std::size_t nul = output.find('\0', pos);
      if (nul == std::string_view::npos) return malformed();
      f = output.substr(pos, nul - pos);
      pos = nul + 1;
    }
    // The subject runs to the last separator before the next record's first
    // NUL: a commit id holds no separator, a subject may.
    std::size_t next_nul = output.find('\0', pos);
    std::string_view rest = output.substr(pos, next_nul == std::string_view::npos ? std::string_view::npos
                                                                                  : next_nul - pos);
    // `rest` may also hold the start of the next record. For "fix", separator, newline, "abc" the
    // last separator is at 3, so the subject is "fix" and `pos` moves on 4, to the newline that
    // `skip_breaks` passes over.
    std::size_t end = rest.rfind('\x1e');
    if (end == std::string_view::npos) return malformed();

    GitCommit c;
    c.sha = fields[0];
    c.short_sha = fields[1];
    if (c.sha.empty()) return malformed();
    // A root commit has an empty field and gets no parents; a merge gets one entry per id.
    // Repeated blanks add no empty entries.
    for (std::size_t p = 0; p < fields[2].size();) {
      std::size_t blank = fields[2].find(' ', p);
      if (blank == std::string_view::npos) blank = fields[2].size();
      if (blank > p) c.parents.emplace_back(fields[2].substr(p, blank - p));
      p = blank + 1;
    }
    c.author = fields[3];
    auto [ptr, ec] = std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), c.timestamp);
    // The number must fill the whole field: "12x" stops early and an empty field does not parse,
    // so both fail.
    if (ec != std::errc() || ptr != fields[4].data() + fields[4].size()) return malformed();
    apply_git_decoration(fields[5], remotes, c);
    c.subject = rest.substr(0, end);
    commits.push_back(std::move(c));
    pos += end + 1;
    skip_breaks();
  }
  return commits;
}

GitFileDiff make_git_file_diff(std::string path, std::string relative, std::string status, std::string original,
                               std::string current) {
  GitFileDiff d{std::move(path), std::move(relative), std::move(status), {}, {}, false, false};
  d.binary = original.find('\0') != std::string::npos || current.find('\0') != std::string::npos;
  // Measured on the raw bytes before decoding; a text of exactly 8 MiB still passes.
  d.too_large = original.size() > kMaxDiffText || current.size() > kMaxDiffText;
  if (!d.binary && !d.too_large) {
    d.original = is_valid_utf8(original) ? std::move(original) : utf8_lossy(original);
    d.current = is_valid_utf8(current) ? std::move(current) : utf8_lossy(current);
  }
  return d;
}

}  // namespace orvex::records
