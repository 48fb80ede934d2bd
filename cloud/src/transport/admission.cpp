/*
 * Admits or refuses each connection against the Shares limits by keeping counts per address, per
 * network and, for claimed reserved places, per account and company, all under one mutex. Each
 * admitted connection gets a Place in a list and a Seat pointing at it. The Seat's owner switches
 * the Place's atomic state between a waiting timestamp and serving without the lock. Under the
 * lock, admit may give the longest-waiting place away by swapping its state to kGivenAway and
 * calling its close function.
 */
#include "transport/admission.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

namespace pelor::transport {
namespace {

namespace ip = boost::asio::ip;

// A reading at the clock's epoch would count 0 and pass for kServing; clamping to 1 keeps every
// waiting time positive.
int64_t ticksOf(Admission::Clock::time_point at) {
  return std::max<int64_t>(at.time_since_epoch().count(), 1);  // never a state's value
}

using Counts = std::unordered_map<std::string, std::size_t>;

std::size_t countOf(const Counts& counts, const std::string& key) {
  auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

// Erasing at zero keeps the maps to keys still in use, and countOf reads 0 for the rest.
void decrement(Counts& counts, const std::string& key) {
  auto it = counts.find(key);
  if (it != counts.end() && --it->second == 0) counts.erase(it);
}

}  // namespace

std::string networkOf(const std::string& address) {
  boost::system::error_code ec;
  auto parsed = ip::make_address(address, ec);
  if (ec) return address;
  if (parsed.is_v4()) {
    auto bytes = parsed.to_v4().to_bytes();
    bytes[3] = 0;
    return ip::make_address_v4(bytes).to_string() + "/24";
  }
  auto bytes = parsed.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return ip::make_address_v6(bytes).to_string() + "/64";
}

Admission::Seat::Seat(Admission& admission, std::list<Place>::iterator place)
    : admission_(admission), place_(place) {}

Admission::Seat::~Seat() { admission_.leave(place_); }

void Admission::Seat::closeWith(std::function<void()> close) {
  std::lock_guard lock(admission_.mutex_);
  place_->close = std::move(close);
}

// A failed compare reloads state, so a give-away racing with this call ends the loop and leaves
// kGivenAway in place.
void Admission::Seat::waiting(Clock::time_point since) {
  auto state = place_->state.load();
  while (state != Place::kGivenAway &&
         !place_->state.compare_exchange_weak(state, ticksOf(since))) {
  }
}

// Once serving, the place is skipped by closeLongestWaiting and cannot be given away mid-request.
bool Admission::Seat::serving() {
  auto state = place_->state.load();
  while (state != Place::kGivenAway)
    if (place_->state.compare_exchange_weak(state, Place::kServing)) return true;
  return false;
}

bool Admission::Seat::reserved() const { return place_->reserved; }

bool Admission::Seat::claim(const std::string& account, const std::string& company) {
  std::lock_guard lock(admission_.mutex_);
  auto& place = *place_;
  // A place already given away has no counts to add to.
  if (!place.counted) return false;
  auto& byAccount = admission_.reservedByAccount_;
  auto& byCompany = admission_.reservedByCompany_;
  const auto& shares = admission_.shares_;
  // An empty company is neither checked nor counted.
  if (countOf(byAccount, account) >= shares.reservePerAccount ||
      (!company.empty() && countOf(byCompany, company) >= shares.reservePerCompany))
    return false;
  ++byAccount[account];
  if (!company.empty()) ++byCompany[company];
  place.account = account;
  place.company = company;
  return true;
}

std::unique_ptr<Admission::Seat> Admission::admit(const std::string& address,
                                                  Clock::time_point now) {
  auto network = networkOf(address);
  std::lock_guard lock(mutex_);
  // A client at its share makes room among its own connections, never among others'.
  if (countOf(byAddress_, address) >= shares_.perAddress &&
      !closeLongestWaiting(now, [&](const Place& p) { return p.address == address; }))
    return nullptr;
  if (countOf(byNetwork_, network) >= shares_.perNetwork &&
      !closeLongestWaiting(now, [&](const Place& p) { return p.network == network; }))
    return nullptr;
  // A newcomer takes idle connections' places rather than a reserved one.
  while (open_ + shares_.reserve >= shares_.total &&
         closeLongestWaiting(now, [](const Place&) { return true; })) {
  }
  // Example: total 10, reserve 2, open 8 gives 8 + 2 >= 10, so idle places are closed while any
  // qualify; if none, 8 < 10 still admits, and the new place is marked reserved. At 10 open,
  // nothing is admitted.
  if (open_ >= shares_.total) return nullptr;

  auto& place = places_.emplace_back();
  place.address = address;
  place.network = std::move(network);
  place.reserved = open_ + shares_.reserve >= shares_.total;
  // Waiting from now, a connection that never sends a request becomes closable after
  // closableAfter.
  place.state = ticksOf(now);
  ++open_;
  ++byAddress_[address];
  ++byNetwork_[place.network];
  // List iterators stay valid while other places are added and erased, so the Seat can keep this
  // one.
  return std::make_unique<Seat>(*this, std::prev(places_.end()));
}

std::size_t Admission::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool Admission::closeLongestWaiting(Clock::time_point now,
                                    const std::function<bool(const Place&)>& among) {
  // Any state above this began waiting less than closableAfter ago.
  const auto latest = (now - shares_.closableAfter).time_since_epoch().count();
  // A connection may begin a request while we look: then another is taken.
  for (;;) {
    Place* longest = nullptr;
    int64_t since = 0;
    for (auto& place : places_) {
      auto state = place.state.load();
      // Skips forgotten places, ones with no close function yet, serving (0) or given away (-1),
      // too recent, or outside `among`.
      if (!place.counted || !place.close || state <= Place::kServing || state > latest ||
          !among(place))
        continue;
      if (!longest || state < since) {
        longest = &place;
        since = state;
      }
    }
    if (!longest) return false;
    // Fails when the connection changed state since the scan; the scan is then redone.
    if (!longest->state.compare_exchange_strong(since, Place::kGivenAway)) continue;
    // The place stays in the list, uncounted, until its Seat's destructor calls leave.
    forget(*longest);
    longest->close();
    return true;
  }
}

void Admission::forget(Place& place) {
  place.counted = false;
  --open_;
  decrement(byAddress_, place.address);
  decrement(byNetwork_, place.network);
  // Reserve counts exist only for places claim filled in.
  if (place.account.empty()) return;
  decrement(reservedByAccount_, place.account);
  if (!place.company.empty()) decrement(reservedByCompany_, place.company);
}

void Admission::leave(std::list<Place>::iterator place) {
  std::lock_guard lock(mutex_);
  // A place given away was forgotten already; forgetting it again would take its counts twice.
  if (place->counted) forget(*place);
  places_.erase(place);
}

}  // namespace pelor::transport
