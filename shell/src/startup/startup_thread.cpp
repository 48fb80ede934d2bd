/*
 * Runs the start-up body on a pthread with a fixed stack size and joins it, so the caller blocks
 * until the body ends. An exception from the body prints one line to standard error and ends the
 * process with kStartupFailureExitCode. So does a failure to set the stack size or to create the
 * thread.
 */
#include "startup/startup_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

namespace ruvedoro::detail {
namespace {

[[noreturn]] void fail_startup(std::string line) {
  std::ranges::replace(line, '\n', ' ');  // exactly one line, whatever the error says
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // The process ends at once: no other thread's work or static destructor should run.
  _exit(kStartupFailureExitCode);
}

void* thread_main(void* argument) {
  pthread_setname_np(pthread_self(), "gen-context");  // names what it creates
  // The argument points at the caller's std::function, which stays alive because run_startup_body
  // joins before returning. The body's bool result is not read.
  const auto& body = *static_cast<const std::function<bool()>*>(argument);
  try {
    body();
  } catch (const std::exception& error) {
    fail_startup(std::string("creating the generated context failed: ") + error.what());
  } catch (...) {
    fail_startup("creating the generated context failed");
  }
  return nullptr;
}

// pthread_attr_destroy runs only if init succeeded. If init fails, set_stack_size returns false
// and thread creation is never attempted.
class ThreadAttributes {
 public:
  ThreadAttributes() { ok_ = pthread_attr_init(&attributes_) == 0; }
  ~ThreadAttributes() {
    if (ok_) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  bool set_stack_size(std::size_t size) {
    return ok_ && pthread_attr_setstacksize(&attributes_, size) == 0;
  }
  const pthread_attr_t* get() const { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
  bool ok_ = false;
};

}  // namespace

void run_startup_body(const std::function<bool()>& body) {
  ThreadAttributes attributes;
  pthread_t thread;
  if (!attributes.set_stack_size(kStartupStackSize) ||
      pthread_create(&thread, attributes.get(), thread_main,
                     const_cast<std::function<bool()>*>(&body)) != 0)
    fail_startup("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
}

}  // namespace ruvedoro::detail
