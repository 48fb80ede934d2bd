#pragma once
// How the common workers are shared between companies. Every call made in a company holds one of
// the company's places while it runs. A company may hold its share of the workers at any time,
// and more only while no other call waits for a worker (another company's here, or one the pool
// has queued and nobody has read yet) and a few workers stay idle beside it: alone on the server
// it uses all but those few, and it is held to its share as soon as others wait. The idle few
// let another company's next call start at once, rather than behind calls that mostly wait for
// their company's posting turn. A call that may not enter waits here without a worker.
// Heavy calls (an export builds a whole list's workbook in memory) run on a few workers of their
// own, so that their memory stays in those workers' arenas, whatever the number asked for, and
// their work beside the common workers' is bounded.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "transport/worker_pool.h"

namespace pelor::transport {

class CompanyLanes {
 public:
  enum class Weight { Light, Heavy };
  // What a call asks for: a place of its company, of its weight.
  struct Ask {
    std::string company;
    Weight weight = Weight::Light;
  };

  CompanyLanes(WorkerPool& workers, std::size_t share, std::size_t heavyPlaces,
               std::size_t keptIdle);
  ~CompanyLanes();
  CompanyLanes(const CompanyLanes&) = delete;
  CompanyLanes& operator=(const CompanyLanes&) = delete;

  // One of a company's places, held by the call running in it.
  class Place {
   public:
    Place(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    Place& operator=(Place&&) = delete;
    ~Place();

   private:
    friend class CompanyLanes;
    Place(CompanyLanes& lanes, Ask ask) : lanes_(&lanes), ask_(std::move(ask)) {}
    CompanyLanes* lanes_;
    Ask ask_;
  };

  // A place for the calling light task, when it may take one now and no light call of its
  // company waits for one. A heavy call always waits.
  std::optional<Place> tryEnter(const Ask& ask);
  // Runs `task` on a worker of its weight once it may take a place, which it holds until it
  // ends. A company's calls of one weight get their places in the order they asked.
  void wait(const Ask& ask, Task task);
  // How many places `company` holds now.
  std::size_t held(const std::string& company) const;
  // Posts the waiting calls that may take a place now; called by a worker about to be free.
  void admitWaitingCalls();
  // Ends the heavy workers and admits no more calls: before the common workers go.
  void close();

 private:
  struct Lane {
    std::size_t held = 0;
    std::deque<Task> light, heavy;
    std::deque<Task>& of(Weight weight) { return weight == Weight::Heavy ? heavy : light; }
    const std::deque<Task>& of(Weight weight) const {
      return weight == Weight::Heavy ? heavy : light;
    }
  };
  using Admitted = std::vector<std::pair<Ask, Task>>;

  bool mayEnter(const std::string& company, const Lane& lane, Weight weight,
                std::size_t spareWorkers) const;
  bool othersWait(const std::string& company) const;
  std::size_t spareWorkers() const;
  void take(Lane& lane, Weight weight);
  Admitted admitWaiting();
  void leave(const Ask& ask);
  void run(Admitted admitted);
  void forgetIfDone(const std::string& company);

  WorkerPool& workers_;
  const std::size_t share_;
  const std::size_t heavyPlaces_;
  const std::size_t keptIdle_;  // workers a company beyond its share leaves idle
  bool closed_ = false;
  std::size_t heavyHeld_ = 0;
  std::size_t admittedUnposted_ = 0;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Lane> lanes_;  // only companies holding or waiting
  std::unordered_set<std::string> waiting_;      // companies with a call waiting
  // Last, so that it goes first: what it would drop still finds the lanes.
  WorkerPool heavyWorkers_;
};

}  // namespace pelor::transport
