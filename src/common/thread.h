// Threads with a chosen stack size and name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/result.h"

namespace orvex {

// Runs fn on a new thread with this stack size and name (at most 15 bytes are
// kept) and waits for it to end. Error when the thread cannot be created.
Status run_on_thread_and_join(const std::string& name, std::size_t stack_size, std::function<void()> fn);

}  // namespace orvex
