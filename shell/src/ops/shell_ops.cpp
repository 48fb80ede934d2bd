#include <array>

#include "open_rule.h"
#include "operations.h"

namespace ruvedoro::ops {

namespace {

// Hands an address to the system's default handler. Only the schemes of the open rule pass;
// `with` (a named program) is not supported.
void open(Call& call) {
  auto target = string_arg(call.args, "path");
  if (!target || !grants::may_open(*target)) {
    call.reply->reject("this address may not be opened: " + target.value_or(""));
    return;
  }
  if (call.args.contains("with") && !call.args["with"].is_null()) {
    call.reply->reject("opening with a named program is not supported");
    return;
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(target->c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "no handler";
    if (error) g_error_free(error);
    call.reply->reject("cannot open " + *target + ": " + message);
    return;
  }
  call.reply->resolve(nullptr);
}

// Granted without a scope of programs, so they run nothing.
void refuse_to_run(Call& call) { call.reply->reject("running programs is not allowed"); }

constexpr std::array kOperations = {
    Operation{"plugin:shell|open", open},
    Operation{"plugin:shell|execute", refuse_to_run},
    Operation{"plugin:shell|stdin_write", refuse_to_run},
};

}  // namespace

std::span<const Operation> shell_operations() { return kOperations; }

}  // namespace ruvedoro::ops
