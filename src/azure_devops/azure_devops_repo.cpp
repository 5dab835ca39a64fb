/*
 * Finds which "project/repository" a local folder belongs to by reading its git remote URLs. URLs
 * without "://" go through the SSH short form and the rest through the scheme form; both yield a
 * candidate whose organisation is rewritten as an https URL, so that different spellings of one
 * organisation compare equal to the configured key. Candidates from other organisations or with
 * unusable names are passed over, and a match on origin wins over the first other match.
 */
#include "azure_devops/azure_devops_repo.h"

#include <optional>
#include <vector>

#include "azure_devops/azure_devops_client.h"
#include "common/percent_encode.h"
#include "common/utf8.h"
#include "trackers/git_remotes.h"
#include "trackers/tracker_endpoints.h"

namespace orvex::azure_devops {

namespace {

struct Candidate {
  std::string organisation;  // an organisation URL, compared in lower case
  std::string project;
  std::string repository;
};

// Repeats until no suffix is left, so "app.git.git" gives "app" and a bare ".git" gives an empty
// string. The match is case-sensitive.
std::string without_git_suffix(std::string text) {
  while (text.size() >= 4 && text.compare(text.size() - 4, 4, ".git") == 0) text.resize(text.size() - 4);
  return text;
}

// Empty segments are dropped, so "/a//b/" gives "a" and "b". The results are views into the path,
// whose text must outlive them.
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t cut = path.find('/', pos);
    if (cut == std::string_view::npos) cut = path.size();
    if (cut > pos) out.push_back(path.substr(pos, cut - pos));
    pos = cut + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) out += (i > from ? "/" : "") + parts[i];
  return out;
}

bool is_git_segment(std::string_view s) { return ascii_lower(s) == "_git"; }

// For example, "v3/Org/My%20Project/app.git" after the colon gives an organisation ending in
// "/org", the project "My Project" and the repository "app". The "v3/" prefix may be absent.
std::optional<Candidate> ssh_short_form(std::string_view url, const trackers::TrackerEndpoints& endpoints) {
  if (url.find('@') == std::string_view::npos || url.find(':') == std::string_view::npos) return std::nullopt;
  std::string_view path = url.substr(url.find(':') + 1);
  if (path.substr(0, 3) == "v3/") path.remove_prefix(3);
  auto segments = segments_of(path);
  if (segments.size() < 3 || url.find(endpoints.azure_devops_host) == std::string_view::npos) return std::nullopt;
  std::string rest;
  for (std::size_t i = 2; i < segments.size(); ++i) rest += (i > 2 ? "/" : "") + std::string(segments[i]);
  std::string repository = decode_remote_segment(without_git_suffix(rest));
  // Cut after decoding, so an encoded slash counts too: only the text behind the last slash
  // remains as the repository name.
  if (std::size_t slash = repository.rfind('/'); slash != std::string::npos) repository.erase(0, slash + 1);
  return Candidate{"https://" + endpoints.azure_devops_host + "/" + ascii_lower(segments[0]),
                   decode_remote_segment(segments[1]), std::move(repository)};
}

// The caller must have found "://" in the URL, since the offset below is taken from its position
// unchecked.
std::optional<Candidate> scheme_form(std::string_view url, const trackers::TrackerEndpoints& endpoints) {
  std::string_view rest = url.substr(url.find("://") + 3);
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string host = ascii_lower(rest.substr(0, slash));
  std::vector<std::string> parts;
  for (std::string_view s : segments_of(rest.substr(slash + 1))) parts.push_back(decode_remote_segment(s));
  // Joins everything behind the "_git" segment. Extra segments leave a slash in the name, which
  // the name check in azure_devops_repo_from_remotes then refuses.
  auto repository_after = [&](std::size_t git) { return std::string(trim_whitespace(without_git_suffix(joined(parts, git + 1)))); };
  const std::string& service = endpoints.azure_devops_host;
  const std::string& suffix = endpoints.azure_devops_legacy_suffix;
  if (host == service) {
    if (parts.size() < 4 || !is_git_segment(parts[2])) return std::nullopt;
    return Candidate{"https://" + service + "/" + ascii_lower(parts[0]), parts[1], repository_after(2)};
  }
  // Here the organisation is the part of the host before the suffix. It is moved into the path of
  // the service host, giving the same form as the branch above; the size test requires that part
  // to be non-empty.
  if (!suffix.empty() && host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) {
    if (parts.size() < 3 || !is_git_segment(parts[1])) return std::nullopt;
    return Candidate{"https://" + service + "/" + host.substr(0, host.size() - suffix.size()), parts[0], repository_after(1)};
  }
  // On any other host the depth before "_git" varies. Parts "tfs", "Main", "Web", "_git", "app"
  // put git at 3: the collection is "tfs/Main", the project "Web" and the repository "app". At
  // least one collection segment and one project must come before it.
  std::size_t git = 0;
  while (git < parts.size() && !is_git_segment(parts[git])) ++git;
  if (git == parts.size() || git < 2 || git + 1 >= parts.size()) return std::nullopt;
  std::string collection;
  for (std::size_t i = 0; i + 1 < git; ++i) collection += (i ? "/" : "") + parts[i];
  return Candidate{ascii_lower("https://" + host + "/" + collection), parts[git - 1], repository_after(git)};
}

}  // namespace

// Trimming comes after decoding and before the suffix is removed, so "app.git%20" still becomes
// "app".
std::string decode_remote_segment(std::string_view text) {
  return without_git_suffix(std::string(trim_whitespace(utf8_lossy(percent_decode(text)))));
}

Result<std::string> azure_devops_repo_from_remotes(const std::string& folder, const std::string& configured_url) {
  auto remotes = TRY(trackers::read_git_remote_urls(folder));
  const trackers::TrackerEndpoints endpoints = trackers::tracker_endpoints();
  std::optional<std::string> key = azure_devops_org_key(configured_url);
  std::optional<std::string> first, origin;
  for (const trackers::GitRemoteUrl& remote : remotes) {
    std::string_view url = remote.url;
    std::optional<Candidate> found =
        url.find("://") == std::string_view::npos ? ssh_short_form(url, endpoints) : scheme_form(url, endpoints);
    // Without a key for the configured URL no remote can match, and the function ends in the error
    // below.
    if (!found || !key || ascii_lower(found->organisation) != *key) continue;
    // Slashes are refused in both names because the reference joins them with one, and it must
    // split back into the same two parts.
    if (!azure_devops_name_is_valid(found->project, false) || !azure_devops_name_is_valid(found->repository, false))
      continue;
    std::string reference = found->project + "/" + found->repository;
    if (!first) first = reference;
    if (!origin && remote.key == "remote.origin.url") origin = reference;
  }
  // Checked after the whole loop, so origin is preferred even when another matching remote is
  // listed before it.
  if (origin) return *origin;
  if (first) return *first;
  return make_error("No Azure DevOps remote matches the configured organization");
}

}  // namespace orvex::azure_devops
