/*
 * Cancels a message's send as soon as its headers bring status 421, and leaves other statuses
 * alone.
 */
#include "host/services/http/unbuffered_answer_soup.h"

namespace nb::http {

void UnbufferedAnswer::watch(SoupMessage* message, GCancellable* cancellable) {
  cancellable_ = cancellable;
  withheld_ = false;
  soup_message_disable_feature(message, SOUP_TYPE_AUTH_MANAGER);
  // The handler keeps a bare `this`, so this object must neither move nor die before unwatch().
  g_signal_connect(message, "got-headers", G_CALLBACK(on_got_headers), this);
}

void UnbufferedAnswer::unwatch(SoupMessage* message) { g_signal_handlers_disconnect_by_data(message, this); }

void UnbufferedAnswer::on_got_headers(SoupMessage* message, gpointer self) {
  if (soup_message_get_status(message) != SOUP_STATUS_MISDIRECTED_REQUEST) return;
  auto* answer = static_cast<UnbufferedAnswer*>(self);
  // Set first, since cancelling runs the cancellable's handlers before it returns.
  answer->withheld_ = true;
  g_cancellable_cancel(answer->cancellable_);
}

}  // namespace nb::http
