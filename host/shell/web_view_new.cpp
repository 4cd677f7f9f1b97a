#include "host/shell/web_view_new.h"

namespace nb {

WebKitWebView* new_web_view(WebKitWebContext* context) {
  GtkWidget* view = webkit_web_view_new_with_context(context);
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace nb
