#include "transport/company_lanes.h"

#include <algorithm>
#include <utility>

namespace pelor::transport {

CompanyLanes::CompanyLanes(WorkerPool& workers, std::size_t perCompany)
    : workers_(workers), perCompany_(std::max<std::size_t>(perCompany, 1)) {}

CompanyLanes::Place::Place(Place&& other) noexcept
    : lanes_(std::exchange(other.lanes_, nullptr)), company_(std::move(other.company_)) {}

CompanyLanes::Place::~Place() {
  if (lanes_) lanes_->leave(company_);
}

std::optional<CompanyLanes::Place> CompanyLanes::tryEnter(const std::string& company) {
  std::lock_guard lock(mutex_);
  auto& lane = lanes_[company];
  if (lane.held >= perCompany_) return std::nullopt;
  ++lane.held;
  return Place(*this, company);
}

void CompanyLanes::wait(const std::string& company, Task task) {
  {
    std::lock_guard lock(mutex_);
    auto& lane = lanes_[company];
    if (lane.held >= perCompany_) return lane.waiting.push_back(std::move(task));
    ++lane.held;
  }
  run(company, std::move(task));
}

std::size_t CompanyLanes::held(const std::string& company) const {
  std::lock_guard lock(mutex_);
  auto it = lanes_.find(company);
  return it == lanes_.end() ? 0 : it->second.held;
}

// A place that goes passes to the first call waiting for one, which keeps the count; a company
// that holds none is forgotten.
void CompanyLanes::leave(const std::string& company) {
  std::optional<Task> next;
  {
    std::lock_guard lock(mutex_);
    auto it = lanes_.find(company);
    if (it == lanes_.end()) return;
    auto& lane = it->second;
    if (!lane.waiting.empty()) {
      next.emplace(std::move(lane.waiting.front()));
      lane.waiting.pop_front();
    } else if (--lane.held == 0) {
      lanes_.erase(it);
    }
  }
  if (next) run(company, std::move(*next));
}

void CompanyLanes::run(const std::string& company, Task task) {
  workers_.post([place = Place(*this, company), task = std::move(task)]() mutable { task(); });
}

}  // namespace pelor::transport
