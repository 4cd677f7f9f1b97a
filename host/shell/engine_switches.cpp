// The web engine's idle and start-up costs that only environment switches
// reach. All were measured with the bench (bench/, `make bench`); see
// docs/performance.md.
#include "host/shell/engine_switches.h"

#include <glib.h>

namespace nb {
namespace {

std::vector<std::string> set_here;

void set_switch(const char* name, const char* value) {
  if (g_getenv(name)) return;
  g_setenv(name, value, TRUE);
  set_here.emplace_back(name);
}

}  // namespace

const std::vector<std::string>& web_engine_switches_set() { return set_here; }

void set_web_engine_switches() {
  // WebKit's memory-pressure monitor in this process reads /proc/meminfo one
  // byte per system call, and /proc/zoneinfo and the cgroup's memory files,
  // every 5 s (every second once half the memory is in use); the web process
  // parses its whole /proc/self/smaps every 30 s for its own monitor. That
  // was a fifth of this process's idle CPU. The relief they trigger would
  // free next to nothing here: one small local page, no resource memory
  // cache (the cache model is the document viewer's), no back-forward cache,
  // and the script heap collects itself. No public setting reaches the
  // monitor in this process, and this switch turns both off together, which
  // also leaves the memory-pressure settings of the web context without
  // effect, so none are set.
  set_switch("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1");
  // Not `Malloc=1`: the engine's own allocator carries the Gigacage, a
  // hardening of the script heap against memory-corruption bugs, which the
  // C library's malloc in its place would give up.
  // The script engine's optimising compiler: the page's script runs a few
  // milliseconds every few seconds, so code that grows hot enough for it is
  // compiled at a cost in memory (its code and the profiling data it keeps)
  // that the idle bar never earns back. Without it the web process is 1.3 to
  // 2.8 MB smaller, and its idle CPU came out no higher, side by side; hot
  // code still runs compiled, by the baseline compiler.
  set_switch("JSC_useDFGJIT", "0");
  // The view paints in software and never composites (its hardware
  // acceleration policy is "never"), yet the engine still opened a GL
  // display in this process to probe its GPU renderer: under a software GL
  // driver that took 50-65 ms of the main thread while the web context was
  // made, before the window could be built. The first switch says what the
  // view's policy says before any view exists; with it alone the probe still
  // ran, in the first load, where it made a GL context (and a few dozen
  // software-renderer threads) to learn which buffers the GPU could share
  // with the web process. The second turns that buffer-sharing renderer off,
  // which a view that never composites has no use for.
  set_switch("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  set_switch("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

}  // namespace nb
