#pragma once
// Answers made only of shared static data (the route tree for a set of rights) are the same
// bytes for every caller, so their gzip form is made once and kept.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "actions/dispatcher.h"

namespace pelor::transport {

class CompressedAnswers {
 public:
  // The gzip body of `{ success, data: reply }` when `reply` is such an answer, else null.
  std::shared_ptr<const std::string> find(const actions::Reply& reply);

 private:
  static constexpr std::size_t kMaxEntries = 4096;
  struct Entry {
    std::shared_ptr<const std::string> source;  // keeps the key's text alive
    std::shared_ptr<const std::string> gzipped;
  };
  std::shared_mutex mutex_;
  std::unordered_map<const std::string*, Entry> entries_;
};

// `{"success":true,"data":<reply>}`
std::string successBody(const actions::Reply& reply);

}  // namespace pelor::transport
