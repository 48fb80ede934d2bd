#include <array>

#include "app/application.h"
#include "operations.h"

namespace ruvedoro::ops {

namespace {

// Starts the program anew (the installed file, after an update) and ends this instance.
void restart(Call& call) {
  call.reply->resolve(nullptr);
  GtkAppControl(current_application()).restart();
}

constexpr std::array kOperations = {
    Operation{"plugin:process|restart", restart},
};

}  // namespace

std::span<const Operation> process_operations() { return kOperations; }

}  // namespace ruvedoro::ops
