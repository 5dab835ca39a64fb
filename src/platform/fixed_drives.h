// The computer's fixed drives: mounted block devices that are not
// removable, one per device, named by their mount point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::platform {

struct FixedDrive {
  std::string name;  // the mount point, "/" or "/home"
  std::uint64_t free = 0;   // bytes available to the user
  std::uint64_t total = 0;  // bytes of the file system
};

// In mount-point order; drives whose space can't be read are left out.
std::vector<FixedDrive> logical_drive_list();

// The mount points of the fixed drives that /proc/self/mountinfo's text
// names, given whether a device ("major:minor") is removable.
struct MountedDevice {
  std::string device;  // "major:minor"
  std::string mount_point;
};
std::vector<MountedDevice> fixed_mounts(std::string_view mountinfo, bool (*removable)(const std::string& device));

}  // namespace orvex::platform
