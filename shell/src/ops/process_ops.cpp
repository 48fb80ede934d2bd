#include <array>
#include <climits>

#include "app/application.h"
#include "operations.h"

namespace ruvedoro::ops {

namespace {

// Ends the application through the ordinary exit, with the page's code (0 when none is given).
void exit(Call& call) {
  const auto code =
      call.args.contains("code") ? integer_arg(call.args, "code") : std::optional<std::int64_t>(0);
  if (!code || *code < INT_MIN || *code > INT_MAX) {
    call.reply->reject("exit needs an integer code");
    return;
  }
  call.reply->resolve(nullptr);
  GtkAppControl(current_application()).exit(static_cast<int>(*code));
}

// Starts the program anew (the installed file, after an update) and ends this instance.
void restart(Call& call) {
  call.reply->resolve(nullptr);
  GtkAppControl(current_application()).restart();
}

constexpr std::array kOperations = {
    Operation{"plugin:process|exit", exit},
    Operation{"plugin:process|restart", restart},
};

}  // namespace

std::span<const Operation> process_operations() { return kOperations; }

}  // namespace ruvedoro::ops
