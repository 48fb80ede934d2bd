#include "transport/company_lanes.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace pelor::transport {

CompanyLanes::CompanyLanes(WorkerPool& workers, std::size_t share, std::size_t heavyPlaces,
                           std::size_t keptIdle)
    : workers_(workers),
      share_(std::max<std::size_t>(share, 1)),
      heavyPlaces_(std::max<std::size_t>(heavyPlaces, 1)),
      keptIdle_(keptIdle),
      heavyWorkers_(heavyPlaces_) {}

CompanyLanes::~CompanyLanes() { close(); }

// From now on no waiting call is admitted; the heavy workers finish what they were given and
// end here, while the common pool they post to is still there.
void CompanyLanes::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  heavyWorkers_.join();
}

CompanyLanes::Place::Place(Place&& other) noexcept
    : lanes_(std::exchange(other.lanes_, nullptr)), ask_(std::move(other.ask_)) {}

CompanyLanes::Place::~Place() {
  if (lanes_) lanes_->leave(ask_);
}

std::optional<CompanyLanes::Place> CompanyLanes::tryEnter(const Ask& ask) {
  std::lock_guard lock(mutex_);
  auto& lane = lanes_[ask.company];
  // The calling task's own worker is the one it would use; a heavy call runs on its own.
  if (ask.weight == Weight::Light && lane.light.empty() &&
      mayEnter(ask.company, lane, ask.weight, spareWorkers() + 1)) {
    take(lane, ask.weight);
    return Place(*this, ask);
  }
  forgetIfDone(ask.company);
  return std::nullopt;
}

void CompanyLanes::wait(const Ask& ask, Task task) {
  Admitted admitted;
  {
    std::lock_guard lock(mutex_);
    lanes_[ask.company].of(ask.weight).push_back(std::move(task));
    waiting_.insert(ask.company);
    admitted = admitWaiting();
  }
  run(std::move(admitted));
}

void CompanyLanes::admitWaitingCalls() {
  Admitted admitted;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return;
    admitted = admitWaiting();
  }
  run(std::move(admitted));
}

std::size_t CompanyLanes::held(const std::string& company) const {
  std::lock_guard lock(mutex_);
  auto it = lanes_.find(company);
  return it == lanes_.end() ? 0 : it->second.held;
}

// Beyond its share a company takes only a worker that nobody else waits for, and only while
// more than the kept few are idle (`spareWorkers` counts the one it would take).
bool CompanyLanes::mayEnter(const std::string& company, const Lane& lane, Weight weight,
                            std::size_t spareWorkers) const {
  if (weight == Weight::Heavy) return heavyHeld_ < heavyPlaces_;
  if (lane.held < share_) return true;
  return spareWorkers > keptIdle_ && !othersWait(company) && workers_.queued() == 0;
}

// Heavy calls wait for the heavy workers only.
bool CompanyLanes::othersWait(const std::string& company) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const std::string& other) {
    return other != company && !lanes_.at(other).light.empty();
  });
}

void CompanyLanes::take(Lane& lane, Weight weight) {
  ++lane.held;
  if (weight == Weight::Heavy) ++heavyHeld_;
}

// Under the lock: the waiting calls that may enter now, each holding its place already; the
// company holding the fewest places goes first. Only idle common workers count as spare (a
// worker about to be free asks again once it is idle), less those promised to light calls
// admitted before.
CompanyLanes::Admitted CompanyLanes::admitWaiting() {
  Admitted admitted;
  if (closed_) return admitted;
  auto spare = spareWorkers();
  for (;;) {
    const std::string* chosen = nullptr;
    Weight weight = Weight::Light;
    auto fewest = std::numeric_limits<std::size_t>::max();
    for (const auto& company : waiting_) {
      const auto& lane = lanes_.at(company);
      if (lane.held >= fewest) continue;
      for (auto w : {Weight::Light, Weight::Heavy})
        if (!lane.of(w).empty() && mayEnter(company, lane, w, spare)) {
          chosen = &company, weight = w, fewest = lane.held;
          break;
        }
    }
    if (!chosen) return admitted;
    auto company = *chosen;
    auto& lane = lanes_.at(company);
    auto& queue = lane.of(weight);
    admitted.emplace_back(Ask{company, weight}, std::move(queue.front()));
    queue.pop_front();
    take(lane, weight);
    if (lane.light.empty() && lane.heavy.empty()) waiting_.erase(company);
    if (weight == Weight::Light) {
      if (spare > 0) --spare;
      ++admittedUnposted_;
    }
  }
}

void CompanyLanes::leave(const Ask& ask) {
  Admitted admitted;
  {
    std::lock_guard lock(mutex_);
    auto it = lanes_.find(ask.company);
    if (it == lanes_.end()) return;
    --it->second.held;
    if (ask.weight == Weight::Heavy) --heavyHeld_;
    forgetIfDone(ask.company);
    admitted = admitWaiting();
  }
  run(std::move(admitted));
}

// Posted after the lock: a task the pool drops gives its place back at once. While they were
// on their way, others may have found no spare worker; so once they are posted, the waiting
// calls are looked at again.
void CompanyLanes::run(Admitted admitted) {
  while (!admitted.empty()) {
    std::size_t light = 0;
    for (auto& [ask, task] : admitted) {
      auto& pool = ask.weight == Weight::Heavy ? heavyWorkers_ : workers_;
      light += ask.weight == Weight::Light;
      pool.post(
          [place = Place(*this, std::move(ask)), task = std::move(task)]() mutable { task(); });
    }
    std::lock_guard lock(mutex_);
    admittedUnposted_ -= light;
    admitted = waiting_.empty() ? Admitted() : admitWaiting();
  }
}

// Under the lock: the idle workers not yet promised to admitted calls on their way to the pool.
std::size_t CompanyLanes::spareWorkers() const {
  auto idle = workers_.idleWorkers();
  return idle > admittedUnposted_ ? idle - admittedUnposted_ : 0;
}

// Under the lock: a company that holds no place and has no call waiting is forgotten.
void CompanyLanes::forgetIfDone(const std::string& company) {
  auto it = lanes_.find(company);
  if (it != lanes_.end() && it->second.held == 0 && it->second.light.empty() &&
      it->second.heavy.empty())
    lanes_.erase(it);
}

}  // namespace pelor::transport
