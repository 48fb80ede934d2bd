#pragma once
// A client's TCP socket to a server on 127.0.0.1, as the transport suite and the load bench open
// them to play several clients at once: from another loopback address when `from` is given (say
// "127.0.0.2"), with a small receive window when `receiveBuffer` is set, so that a reader that
// takes little holds the sender back at once. `type` may add SOCK_NONBLOCK for a client a poll
// loop drives, whose connect() completes there.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace pelor::fixture {

struct LoopbackSocket {
  int fd;
  bool connected;  // connect() succeeded at once
};

inline LoopbackSocket connectLoopback(int port, const char* from = nullptr, int receiveBuffer = 0,
                                      int type = SOCK_STREAM) {
  int fd = socket(AF_INET, type, 0);
  if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (from) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return {fd, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0};
}

}  // namespace pelor::fixture
