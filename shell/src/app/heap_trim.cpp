#include "app/heap_trim.h"

#include <glib.h>
#include <malloc.h>

namespace ruvedoro {
namespace {

// Long enough that a page's files, requested one after another, count as one burst.
constexpr guint kQuietMs = 1000;

guint pending_trim = 0;

gboolean trim_heap(gpointer) {
  pending_trim = 0;
  // Freed blocks sit in the heaps of the main loop and of WebKit's and GLib's threads; glibc
  // returns only a heap's free top by itself, and start-up leaves its peak behind.
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

void trim_heap_when_idle() {
  if (pending_trim) g_source_remove(pending_trim);
  pending_trim = g_timeout_add(kQuietMs, trim_heap, nullptr);
}

}  // namespace ruvedoro
