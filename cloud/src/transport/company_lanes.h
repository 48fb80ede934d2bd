#pragma once
// How many workers one company's calls that queue for its turns (actions naming counters) may
// hold at once. Those calls wait for each other anyway, on the company's turn; past the bound
// they wait here without a worker, so another company's calls still find one free.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "transport/worker_pool.h"

namespace pelor::transport {

class CompanyLanes {
 public:
  CompanyLanes(WorkerPool& workers, std::size_t perCompany);

  // One of a company's places, held by the call running in it; the next call waiting for one
  // takes it when it goes.
  class Place {
   public:
    Place(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    Place& operator=(Place&&) = delete;
    ~Place();

   private:
    friend class CompanyLanes;
    Place(CompanyLanes& lanes, std::string company)
        : lanes_(&lanes), company_(std::move(company)) {}
    CompanyLanes* lanes_;
    std::string company_;
  };

  // A place of `company` for the calling task, when one is free and no call waits for one.
  std::optional<Place> tryEnter(const std::string& company);
  // Runs `task` on a worker once `company` has a place for it, which it holds until it ends.
  // Calls of a company get their places in the order they asked.
  void wait(const std::string& company, Task task);
  // How many places `company` holds now.
  std::size_t held(const std::string& company) const;

 private:
  struct Lane {
    std::size_t held = 0;
    std::deque<Task> waiting;
  };
  void leave(const std::string& company);
  void run(const std::string& company, Task task);

  WorkerPool& workers_;
  const std::size_t perCompany_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Lane> lanes_;  // only companies holding a place
};

}  // namespace pelor::transport
