// Runs the work that materialises the application context on a dedicated thread with an 8 MiB
// stack (std::thread cannot set a stack size, so this uses pthreads) and waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace ruvedoro {

inline constexpr std::size_t kStartupStackSize = 8'388'608;
inline constexpr int kStartupFailureExitCode = 101;

// Runs `work` on the start-up thread and returns its result. Never returns on failure:
// - the thread cannot be created: "unable to create thread with 8MiB stack", exit 101;
// - `work` throws: one line on standard error, exit 101.
template <typename Result>
Result run_on_startup_thread(std::function<Result()> work);

namespace detail {
// Type-erased core: `body` runs on the new thread and reports success by returning true.
void run_startup_body(const std::function<bool()>& body);
}  // namespace detail

template <typename Result>
Result run_on_startup_thread(std::function<Result()> work) {
  std::optional<Result> result;
  detail::run_startup_body([&] {
    result.emplace(work());
    return true;
  });
  return std::move(*result);
}

}  // namespace ruvedoro
