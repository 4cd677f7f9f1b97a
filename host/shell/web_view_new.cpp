#include "host/shell/web_view_new.h"

namespace nb {

WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* scripts) {
  gpointer view = scripts ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", scripts, nullptr)
                          : webkit_web_view_new_with_context(context);
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace nb
