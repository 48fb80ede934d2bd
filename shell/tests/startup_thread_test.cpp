// The start-up thread: its stack, its result, and its two ways of ending the process.
#include "startup/startup_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace ruvedoro {
namespace {

// The work reads its own thread's stack size and name, which proves it ran on a separate thread.
// EXPECT_GE is used because the system may round the stack up.
TEST(StartupThread, RunsTheWorkOnAnEightMebibyteStackAndReturnsItsResult) {
  std::string name;
  std::size_t stack_size = 0;
  int answer = run_on_startup_thread<int>([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
    // Sixteen bytes is the Linux thread-name limit including the terminator.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    return 42;
  });
  EXPECT_EQ(answer, 42);
  EXPECT_GE(stack_size, kStartupStackSize);
  EXPECT_EQ(name, "gen-context");
}

TEST(StartupThreadDeathTest, FailingWorkWritesOneLineAndExits101) {
  struct Case {
    const char* error;
    const char* line;
  };
  // A thrown message becomes one stderr line with a fixed prefix, and newlines inside it become
  // spaces. The process then exits with code 101, which EXPECT_EXIT observes in a forked child.
  const Case cases[] = {
      {"bad grant pattern", "^creating the generated context failed: bad grant pattern\n$"},
      {"two\nlines", "^creating the generated context failed: two lines\n$"},
  };
  for (const auto& c : cases) {
    auto failing = [&] {
      return run_on_startup_thread<int>([&]() -> int { throw std::runtime_error(c.error); });
    };
    EXPECT_EXIT(failing(), testing::ExitedWithCode(101), c.line);
  }
}

TEST(StartupThreadDeathTest, ThreadThatCannotBeCreatedStopsTheProcess) {
  // Leave too little address space for an 8 MiB stack.
  auto starved = [] {
    // VmSize is reported in kB, hence the multiplication by 1024 below.
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t in_use = 0;
    while (std::getline(status, line))
      if (line.starts_with("VmSize:")) in_use = std::stoull(line.substr(7)) * 1024;
    // Caps the address space at current use plus 1 MiB, too little to map an 8 MiB stack. The cap
    // is applied in the death-test child only, so the test runner keeps its own limit.
    rlimit limit{in_use + (1u << 20), in_use + (1u << 20)};
    setrlimit(RLIMIT_AS, &limit);
    run_on_startup_thread<int>([] { return 0; });
  };
  EXPECT_EXIT(starved(), testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack\n$");
}

}  // namespace
}  // namespace ruvedoro
