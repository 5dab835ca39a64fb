// Collects the exit status of orphaned descendants that the kernel hands to
// the program once it is a child subreaper (platform/process_safety.h), so
// they do not stay zombies until the program ends.
//
// Only processes the program did not start itself are collected: a zombie
// child that the managed-child spawner did not start and whose process group
// is a group it does not lead and that is not the program's own (the
// descendants of a managed child, which leads its group), or that leads its
// group in a session other than the program's (a terminal's job), or that was
// seen alive as the program's child while carrying the managed-child marker
// of another pid (a descendant that started a group or session of its own).
// Children started by the program, by this code or by libraries (the managed
// children, GLib's child watches, the web engine's processes), keep their
// statuses for whoever waits for them.
#pragma once

#include <cstddef>

namespace orvex::platform {

// Starts the background passes: every 250 ms while some child has ended,
// else once a second; once per process.
void start_orphan_reaper();

// One pass now; answers how many orphans it collected.
std::size_t reap_orphans();

}  // namespace orvex::platform
