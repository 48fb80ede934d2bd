// A release server for tests: serves the files of a folder on 127.0.0.1 at a free port, writes
// that port to a file once it listens, and runs until killed. Two more paths stand for servers
// that misbehave: /gbk-name answers a file name in GBK bytes (not UTF-8) in its headers, and
// /stall never answers.
//
//   ruvedoro_release_server <folder> <port file>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ruvedoro_release_server <folder> <port file>\n";
    return 2;
  }
  httplib::Server server;
  if (!server.set_mount_point("/", argv[1])) {
    std::cerr << "no such folder: " << argv[1] << "\n";
    return 1;
  }
  server.Get("/gbk-name", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"\xb1\xa8\xb1\xed.xlsx\"");
    res.set_content("report", "application/octet-stream");
  });
  server.Get("/stall", [&server](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 600 && server.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    res.set_content("late", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  {
    const std::string temporary = std::string(argv[2]) + ".tmp";
    std::ofstream(temporary) << port << "\n";
    std::rename(temporary.c_str(), argv[2]);
  }
  return server.listen_after_bind() ? 0 : 1;
}
