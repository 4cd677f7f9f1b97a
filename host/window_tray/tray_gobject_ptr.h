// Owning pointers for the GLib objects of the tray.
#pragma once

#include <glib-object.h>

#include <memory>

namespace nb {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace nb
