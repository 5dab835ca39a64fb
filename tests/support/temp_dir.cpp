/*
 * Creates a uniquely named folder per object and deletes it with the object. The file helpers
 * build on `write_file`, which creates parent folders and replaces old content.
 */
#include "support/temp_dir.h"

#include "common/atomic_file.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvex::test {

TempDir::TempDir(const std::filesystem::path& base) {
  std::filesystem::path root = base.empty() ? std::filesystem::path("/tmp") : base;
  std::filesystem::create_directories(root);
  std::string pattern = (root / "orvex-test-XXXXXX").string();
  // mkdtemp overwrites the X characters in the string itself, so afterwards `pattern` holds the
  // real name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Resolves symbolic links, so the path compares equal to one that a program under test has
  // resolved.
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  // The error-code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& file, const std::string& text) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

void sparse_file(const std::filesystem::path& file, std::uintmax_t size) {
  write_file(file, "");
  std::filesystem::resize_file(file, size);
}

std::string read_file(const std::filesystem::path& file) {
  auto text = read_file_if_exists(file);
  // A missing file, a failed read and an empty file all give an empty string.
  return text.ok() && text.value() ? *text.value() : std::string();
}

std::filesystem::path write_script(const std::filesystem::path& file, const std::string& body) {
  write_file(file, "#!/bin/sh\n" + body);
  // Replaces the mode with 0750, as a newly written file is not executable.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  return file;
}

std::set<std::string> entry_names(const std::filesystem::path& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

}  // namespace orvex::test
