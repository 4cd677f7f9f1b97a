/*
 * Runs posted closures one at a time, in order, on a thread that owns a private GLib loop; post()
 * queues them under the mutex and run_tasks() drains them.
 */
#include "host/services/http/worker_glib.h"

namespace nb::http {

Worker::Worker(std::function<void()> at_stop)
    : at_stop_(std::move(at_stop)), context_(g_main_context_new()), loop_(g_main_loop_new(context_.get(), FALSE)) {
  thread_ = std::thread([this] { run(); });
}

Worker::~Worker() {
  // Quitting is itself a task, so it takes effect only inside the running loop, after the tasks
  // queued earlier.
  post([this] { g_main_loop_quit(loop_.get()); });
  thread_.join();
}

// One idle source runs whatever is queued.
void Worker::post(std::function<void()> task) {
  bool first;
  {
    std::lock_guard lock(mutex_);
    first = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  if (!first) return;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      +[](gpointer self) {
        static_cast<Worker*>(self)->run_tasks();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(source, context_.get());
  g_source_unref(source);
}

void Worker::run_tasks() {
  // Swapping the queue out lets a task call post() without deadlock; that post finds the queue
  // empty and attaches a new source.
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  for (auto& task : batch) task();
}

void Worker::run() {
  // libsoup runs its work in the thread-default context of the thread that
  // made the session.
  g_main_context_push_thread_default(context_.get());
  g_main_loop_run(loop_.get());
  if (at_stop_) at_stop_();
  g_main_context_pop_thread_default(context_.get());
}

}  // namespace nb::http
