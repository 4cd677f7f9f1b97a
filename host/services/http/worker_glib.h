// One worker thread with a GLib main context of its own, the thread-default
// context there, so libsoup runs its work on it. Tasks posted from any
// thread run on it in the order posted; an idle worker sleeps until a task
// or the network wakes it.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nb::http {

class Worker {
 public:
  // `at_stop` runs on the worker, in its context, once the loop has ended.
  explicit Worker(std::function<void()> at_stop);
  // Ends the loop and waits for `at_stop`.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void post(std::function<void()> task);
  GMainContext* context() const { return context_.get(); }

 private:
  void run_tasks();
  void run();

  struct ContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
  };
  struct LoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
  };

  std::function<void()> at_stop_;
  std::unique_ptr<GMainContext, ContextUnref> context_;
  std::unique_ptr<GMainLoop, LoopUnref> loop_;
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  std::thread thread_;
};

}  // namespace nb::http
