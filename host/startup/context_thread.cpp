/*
 * Starts a thread with a fixed stack size, waits for it and hands over what it built. The thread
 * writes into a Job on the caller's stack, so the join must come before that function returns.
 */
#include "host/startup/context_thread.h"

#include <pthread.h>

#include <iostream>
#include <stdexcept>

namespace nb {
namespace {

struct Job {
  std::unique_ptr<AppContext> context;
};

void* build(void* data) {
  auto* job = static_cast<Job*>(data);
  // An exception that left a thread's start function would end the process.
  try {
    job->context = std::make_unique<AppContext>(make_app_context());
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<AppContext> build_context_on_thread() {
  Job job;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) throw std::runtime_error("unable to create thread with 8MiB stack");
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, kContextThreadStack) == 0 &&
                 pthread_create(&thread, &attr, build, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) throw std::runtime_error("unable to create thread with 8MiB stack");
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

}  // namespace nb
