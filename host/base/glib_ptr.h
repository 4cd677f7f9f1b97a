// Owning pointers for GLib memory and GObjects.
#pragma once

#include <glib-object.h>

#include <memory>

namespace nb {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

using GCharPtr = std::unique_ptr<gchar, GFree>;

// A source attached to a main context: destroyed (it never runs again) and
// let go together.
struct GSourceDestroy {
  void operator()(GSource* source) const {
    if (!source) return;
    g_source_destroy(source);
    g_source_unref(source);
  }
};

using GSourcePtr = std::unique_ptr<GSource, GSourceDestroy>;

}  // namespace nb
