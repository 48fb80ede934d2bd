/*
 * Keeps the gzip body of each success answer made only of shared data text, keyed by that text's
 * address. find reads under a shared lock, compresses a miss with no lock held, then inserts under
 * the exclusive lock, where a concurrent insert for the same key wins.
 */
#include "transport/compressed_answers.h"

#include "transport/gzip.h"

namespace pelor::transport {

std::string successBody(const actions::Reply& reply) {
  std::string body = "{\"success\":true,\"data\":";
  reply.appendTo(body);
  body += '}';
  return body;
}

std::shared_ptr<const std::string> CompressedAnswers::find(const actions::Reply& reply) {
  // Only the shared text with nothing caller-specific beside it (no renewed token).
  bool shared = reply.sharedText && reply.dataText && reply.body.size() == 2 &&
                reply.body.value("code", -1) == 0 && reply.body.contains("message");
  if (!shared) return nullptr;
  const std::string* key = reply.dataText.get();
  {
    std::shared_lock lock(mutex_);
    if (auto hit = entries_.find(key); hit != entries_.end()) return hit->second.gzipped;
  }
  auto gzipped = std::make_shared<const std::string>(gzip(successBody(reply)));
  std::unique_lock lock(mutex_);
  // At the cap the whole map is dropped rather than one entry, so later lookups recompress.
  if (entries_.size() >= kMaxEntries) entries_.clear();
  return entries_.emplace(key, Entry{reply.dataText, gzipped}).first->second.gzipped;
}

}  // namespace pelor::transport
