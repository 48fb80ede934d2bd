// Where GLib, GTK or WebKit call into the shell's code: an exception must not cross back into C
// (that ends the process), so each entry point runs its body through guarded(), which catches
// everything and logs one line naming the entry point.
#pragma once

#include <exception>
#include <string_view>

namespace ruvedoro {

// One line on standard error: "<where>: <what>".
void log_boundary_failure(std::string_view where, std::string_view what) noexcept;

// Runs `body`; on any exception logs it, runs `on_failure` (itself guarded) and returns false.
template <typename Body, typename OnFailure>
bool guarded(std::string_view where, Body&& body, OnFailure&& on_failure) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& error) {
    log_boundary_failure(where, error.what());
  } catch (...) {
    log_boundary_failure(where, "unknown exception");
  }
  try {
    on_failure();
  } catch (...) {
    log_boundary_failure(where, "the failure could not be reported");
  }
  return false;
}

template <typename Body>
bool guarded(std::string_view where, Body&& body) noexcept {
  return guarded(where, static_cast<Body&&>(body), [] {});
}

}  // namespace ruvedoro
