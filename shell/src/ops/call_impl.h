// Template definitions of call.h.
#pragma once

#include <thread>

namespace ruvedoro::ops {

// Runs work on its own detached thread instead of the pool, so it is never refused. done gets the
// result on the main thread.
template <typename Result>
void run_in_background(std::function<Result()> work, std::function<void(Result)> done) {
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    auto result = std::make_shared<Result>(work());
    run_on_main([done = std::move(done), result] { done(std::move(*result)); });
  }).detach();
}

}  // namespace ruvedoro::ops
