#pragma once
// The real pelor-cloud executable on a free port and a fresh (or given) data folder.
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

extern char** environ;

namespace pelor::fixture {

inline int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

inline const std::vector<std::string> kTestFlags = {
    "--dev",         "--sms-test-code",      "480297", "--pwhash-ops", "1", "--pwhash-mem", "8192",
    "--cors-origin", "http://127.0.0.1:5173"};

// The server is killed when the test process ends, crash included: a test that dies leaves no
// server holding its output pipe (and so CTest) open until CTest's timeout.
inline pid_t spawnTiedToThisProcess(std::vector<char*>& argv,
                                    const std::optional<std::filesystem::path>& errorLog) {
  pid_t parent = getpid();
  pid_t child = fork();
  if (child != 0) return child;
  // Only async-signal-safe calls between fork and exec: the test process has threads.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
  if (errorLog) {
    int fd = open(errorLog->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
  }
  execve(PELOR_CLOUD_EXE, argv.data(), environ);
  _exit(127);
}

class Server {
 public:
  std::optional<TempDir> ownDir;
  std::filesystem::path dataDir;
  int port = freePort();
  pid_t pid = 0;

  // On a fresh folder unless `data` names one (a restart). With `errorLog`, what the server
  // writes to its standard error goes to that file (sanitizer reports, for one).
  explicit Server(std::vector<std::string> flags = kTestFlags,
                  std::optional<std::filesystem::path> data = std::nullopt,
                  std::optional<std::filesystem::path> errorLog = std::nullopt) {
    if (!data) ownDir.emplace();
    dataDir = data ? *data : ownDir->path;
    std::vector<std::string> args = {PELOR_CLOUD_EXE, "--data", dataDir.string(), "--listen",
                                     "127.0.0.1:" + std::to_string(port)};
    args.insert(args.end(), flags.begin(), flags.end());
    auto storeFlags = TestStore(dataDir).flags();
    args.insert(args.end(), storeFlags.begin(), storeFlags.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = spawnTiedToThisProcess(argv, errorLog);
    if (pid < 0) throw std::runtime_error("cannot start pelor-cloud");
    httplib::Client probe("127.0.0.1", port);
    for (int i = 0; i < 400; ++i) {
      if (probe.Get("/")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("pelor-cloud did not start");
  }
  bool running() const { return pid != 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  // Stops it the way a service manager or Ctrl+C would; answers the exit status.
  int stop(int signal = SIGTERM) {
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Server() {
    if (pid) stop();
  }
  // The same database the server uses, for arranging members and reading captcha codes.
  std::unique_ptr<store::Database> db() const { return TestStore(dataDir).open(); }
};

}  // namespace pelor::fixture
