// What the stand-in D-Bus services of the smoke test share: each owns one well-known name on the
// session bus, serves one interface there, and appends what it sees to a record file.
#pragma once

#include <gio/gio.h>

#include <string>

namespace fake_bus {

struct Service {
  const char* program;        // for the usage line and errors
  const char* busName;        // the well-known name to own
  const char* objectPath;     // where the interface is served
  const char* introspection;  // XML with the one interface
  GDBusInterfaceVTable vtable;
};

// Appends one line to the record file named on the command line.
void record(const std::string& line);

// Takes "<program> <record file>", owns the service's name and serves it until the name is lost.
// Prints "ready" once the name is owned, so a test can start clients only then.
int run(const Service& service, int argc, char** argv);

}  // namespace fake_bus
