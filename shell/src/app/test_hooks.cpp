/*
 * Holds the one process-wide hooks pointer, null until set_test_hooks stores one.
 */
#include "app/test_hooks.h"

namespace ruvedoro {
namespace {
TestHooks* g_hooks = nullptr;
}

void set_test_hooks(TestHooks* hooks) { g_hooks = hooks; }
TestHooks* test_hooks() { return g_hooks; }

}  // namespace ruvedoro
