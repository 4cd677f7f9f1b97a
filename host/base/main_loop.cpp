/*
 * Carries each callable to the main loop as a one-shot idle source.
 */
#include "host/base/main_loop.h"

#include <glib.h>

namespace nb {

void post_to_main(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source triggers the destroy notify below, which frees the heap copy.
        return G_SOURCE_REMOVE;
      },
      heap, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace nb
