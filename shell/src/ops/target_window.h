// The window an operation acts on: the `label` argument, or the caller's own window. A page
// that is not the application's own may act on its own window only.
#pragma once

#include <gtk/gtk.h>

#include "call.h"

namespace ruvedoro::ops {

// The window, or nothing after rejecting the call.
GtkWindow* target_window(Call& call);

}  // namespace ruvedoro::ops
