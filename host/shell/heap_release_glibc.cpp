/*
 * Trims the C library's heap from a repeating GLib timer, which needs a running main loop.
 */
#include "host/shell/heap_release.h"

#include <glib.h>
#include <malloc.h>

namespace nb {

namespace {
constexpr guint kIntervalSeconds = 60;
}

void schedule_heap_release() {
  g_timeout_add_seconds(kIntervalSeconds, [](gpointer) -> gboolean {
    malloc_trim(0);
    return G_SOURCE_CONTINUE;
  }, nullptr);
}

}  // namespace nb
