// Gives the shell's free heap memory back to the system once a burst of work is over.
#pragma once

namespace ruvedoro {

// Called on the main loop after work that allocates and frees much (serving the page's files):
// a short while after the last call, free heap pages are returned to the system.
void trim_heap_when_idle();

}  // namespace ruvedoro
