/*
 * Reads the kernel's mount table and reduces it to one mount point per block device, then asks
 * each file system for its space. fixed_mounts does the parsing on plain text and takes the
 * removable test as a function, so it touches no system state itself. logical_drive_list feeds it
 * /proc/self/mountinfo and the sysfs test, and gives an empty list when the table can't be read.
 */
#include "platform/fixed_drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/atomic_file.h"
#include "common/utf8.h"

namespace orvex::platform {

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string unescape_mount_field(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The bound keeps all three digits inside the field; a backslash without them is copied as it
    // is. "\040" gives 0*64 + 4*8 + 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + i + 1, field.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    if (end > pos) out.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// Answers true whenever sysfs can't settle the question, so a device counts as fixed only when its
// flag reads 0.
bool sysfs_removable(const std::string& device) {
  // A partition's flag is its disk's, one folder up.
  std::error_code ec;
  auto node = std::filesystem::canonical("/sys/dev/block/" + device, ec);
  if (ec) return true;  // no block device we know of
  if (std::filesystem::exists(node / "partition", ec)) node = node.parent_path();
  auto flag = read_file_if_exists(node / "removable");
  return !flag.ok() || !*flag || trim_whitespace(**flag) != "0";
}

}  // namespace

std::vector<MountedDevice> fixed_mounts(std::string_view mountinfo, bool (*removable)(const std::string& device)) {
  struct Pick {
    std::string mount_point;
    bool whole = false;  // the file system's own root is mounted here
  };
  std::map<std::string, Pick> by_device;
  for (std::string_view line : split_lines(mountinfo)) {
    auto fields = split_spaces(line);
    auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // Fields 2, 3 and 4 are the device, the root within its file system and the mount point.
    // Optional fields vary in number before the "-", so the source is found from there, two places
    // on.
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3) continue;
    std::string device(fields[2]);
    std::string source = unescape_mount_field(*(dash + 2));
    if (source.rfind("/dev/", 0) != 0 || removable(device)) continue;
    Pick pick{unescape_mount_field(fields[4]), fields[3] == "/"};
    auto [it, added] = by_device.try_emplace(device, pick);
    // A bind mount of a part of the device gives way to its whole mount,
    // then to the shorter path.
    const Pick& kept = it->second;
    // With "/home" kept as a whole mount, a bind mount at "/h" loses although it is shorter; a
    // second whole mount at "/mnt" would win, 4 characters against 5.
    bool better = pick.whole != kept.whole ? pick.whole : pick.mount_point.size() < kept.mount_point.size();
    if (!added && better) it->second = pick;
  }
  std::vector<MountedDevice> out;
  for (auto& [device, pick] : by_device) out.push_back({device, pick.mount_point});
  std::sort(out.begin(), out.end(), [](const MountedDevice& a, const MountedDevice& b) { return a.mount_point < b.mount_point; });
  return out;
}

std::vector<FixedDrive> logical_drive_list() {
  std::vector<FixedDrive> drives;
  auto mountinfo = read_file_if_exists("/proc/self/mountinfo");
  if (!mountinfo.ok() || !*mountinfo) return drives;
  for (const MountedDevice& mount : fixed_mounts(**mountinfo, &sysfs_removable)) {
    struct stat st {};
    struct statvfs fs {};
    if (::stat(mount.mount_point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (::statvfs(mount.mount_point.c_str(), &fs) != 0) continue;
    // Both counts are in units of f_frsize, widened to 64 bits before the product.
    drives.push_back({mount.mount_point, static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize,
                      static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize});
  }
  return drives;
}

}  // namespace orvex::platform
