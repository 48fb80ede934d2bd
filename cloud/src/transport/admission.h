#pragma once
// Who holds the server's connections. No client address, and no network it lies in, takes more
// than its share; the last places are kept for callers with a valid session, and of those one
// account and one company take only a part. When the places run short, connections that have
// waited longest on their peer (for its next request, or for a body it is late with) are closed
// to make room before anyone is refused: holding a connection open costs an attacker nothing,
// so an idle one is the first to go.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pelor::transport {

// The network of a client address, counted as one client: its /24 for IPv4, its /64 for IPv6
// (one host there has a whole /64). Anything that is not an address stands for itself.
std::string networkOf(const std::string& address);

struct Shares {
  std::size_t total = 1;       // connections served at once
  std::size_t perAddress = 1;  // of them from one address
  std::size_t perNetwork = 1;  // from one network (see networkOf)
  std::size_t reserve = 0;     // the last places, for callers with a valid session
  std::size_t reservePerAccount = 1;
  std::size_t reservePerCompany = 1;
  // A connection waiting this long on its peer may be closed for a newcomer.
  std::chrono::milliseconds closableAfter{1000};
};

class Admission {
 public:
  using Clock = std::chrono::steady_clock;
  struct Place;

  // One admitted connection's place, given back when it goes. Its owner says when it waits on
  // its peer and when it serves a request; only a waiting connection is ever closed for another.
  class Seat {
   public:
    Seat(Admission& admission, std::list<Place>::iterator place);
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    // How the connection is closed when its place goes to a newcomer; runs under the
    // admission's lock, so it may only hand the work to the connection's own thread.
    void closeWith(std::function<void()> close);
    // The connection waits on its peer from `since`: for its next request, or for a body the
    // peer is late with (`since` is then when the next byte was due, maybe still to come).
    void waiting(Clock::time_point since);
    // A request has arrived. False when the place was already given to another: close.
    bool serving();
    // Taken among the reserved places: its first request must show a valid session.
    bool reserved() const;
    // Counts a reserved place as held by the session's account and company ("" for none);
    // false when either holds its share of the reserve already.
    bool claim(const std::string& account, const std::string& company);

   private:
    Admission& admission_;
    std::list<Place>::iterator place_;
  };

  explicit Admission(Shares shares) : shares_(std::move(shares)) {}
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;

  // A place for a connection from `address`, or none: the connection is then refused.
  std::unique_ptr<Seat> admit(const std::string& address, Clock::time_point now);
  std::size_t open() const;

 private:
  using Counts = std::unordered_map<std::string, std::size_t>;
  // Closes the connection that has waited longest, at least `closableAfter`, among those
  // `among` picks; false when there is none.
  bool closeLongestWaiting(Clock::time_point now, const std::function<bool(const Place&)>& among);
  void forget(Place& place);  // its counts; under the lock
  void leave(std::list<Place>::iterator place);

  const Shares shares_;
  mutable std::mutex mutex_;
  std::list<Place> places_;
  std::size_t open_ = 0;
  Counts byAddress_, byNetwork_, reservedByAccount_, reservedByCompany_;
};

struct Admission::Place {
  static constexpr int64_t kServing = 0;
  static constexpr int64_t kGivenAway = -1;
  std::string address, network, account, company;
  bool reserved = false;
  bool counted = true;  // its counts are in; false once forgotten
  // When it began to wait on its peer (in clock ticks), or one of the states above. Set by
  // the connection's thread and by admit() without the lock.
  std::atomic<int64_t> state{kServing};
  std::function<void()> close;
};

}  // namespace pelor::transport
