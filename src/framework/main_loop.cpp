#include "framework/main_loop.h"

#include <glib.h>

namespace orvex::framework {

MainLoopHandle::MainLoopHandle() : main_thread_(std::this_thread::get_id()) {}

std::shared_ptr<MainLoopHandle> MainLoopHandle::for_this_thread() {
  return std::shared_ptr<MainLoopHandle>(new MainLoopHandle());
}

bool MainLoopHandle::post(std::function<void()> fn) {
  if (loop_ended_.load()) return false;
  auto* task = new std::function<void()>([self = shared_from_this(), fn = std::move(fn)] {
    if (self->alive_.load()) fn();
  });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

}  // namespace orvex::framework
