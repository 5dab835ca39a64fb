// A temporary folder for one test, removed with everything in it at the end,
// and small helpers to fill it.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace orvex::test {

class TempDir {
 public:
  // Made under /tmp unless `base` is given.
  explicit TempDir(const std::filesystem::path& base = {});
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes the text to the file (making its folders).
void write_file(const std::filesystem::path& file, const std::string& text);
// A file of `size` zero bytes (making its folders), without writing them.
void sparse_file(const std::filesystem::path& file, std::uintmax_t size);
std::string read_file(const std::filesystem::path& file);
// The names of the folder's entries.
std::set<std::string> entry_names(const std::filesystem::path& folder);
// Writes an executable script: "#!/bin/sh\n" followed by the body.
std::filesystem::path write_script(const std::filesystem::path& file, const std::string& body);

}  // namespace orvex::test
