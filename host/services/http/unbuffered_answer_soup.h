// Every answer reaches our code as a head and a body stream, whatever its
// status. libsoup reads some bodies whole into memory, with no cap, before
// it hands the head over: a 401 or 407 while its authentication manager may
// act on the message, and every 421, which it may send again on another
// connection. An endless body then grows the host until it dies.
//
// We never give libsoup credentials to answer a challenge with, so the
// manager is off for each of our messages, and a 401 or 407 streams like a
// 200. libsoup gathers a 421 whatever the message's settings, so a 421 is
// stopped at its head: the send's cancellable is cancelled once the head is
// in, the head is kept, and the body counts as empty (its connection is
// closed, not drained).
#pragma once

#include <libsoup/soup.h>

namespace nb::http {

class UnbufferedAnswer {
 public:
  // Sets `message` up before it is sent with `cancellable`.
  void watch(SoupMessage* message, GCancellable* cancellable);
  // Lets go of `message` (its handlers carry this object).
  void unwatch(SoupMessage* message);

  // The send failed only because the head was kept and the body withheld:
  // the answer is the message's status and headers, with an empty body.
  bool withheld() const { return withheld_; }

 private:
  static void on_got_headers(SoupMessage* message, gpointer self);

  GCancellable* cancellable_ = nullptr;
  bool withheld_ = false;
};

}  // namespace nb::http
