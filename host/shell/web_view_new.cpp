#include "host/shell/web_view_new.h"

namespace nb {

WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* scripts) {
  gpointer view = scripts ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", scripts, nullptr)
                          : webkit_web_view_new_with_context(context);
  // The checked cast after the call keeps this frame on the stack while
  // WebKit makes the view (a bare `return` of the call would become a jump).
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace nb
