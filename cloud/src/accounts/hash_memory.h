#pragma once
// The working memory of password hashes, kept for the next hash while hashes follow one
// another. Fresh memory per hash (tens of MB) means mapping it, faulting in and zeroing every
// page, and unmapping it, which holds the process's address-space lock at the hashing threads'
// low priority and stalls every other thread that maps memory; under a stream of sign-ins it
// also cost most of the hashing time. Kept memory is dropped once no hash runs.
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace pelor::accounts {

class HashMemory {
 public:
  class Block {
   public:
    std::span<std::byte> bytes() const { return {data_.get(), size_}; }

   private:
    friend class HashMemory;
    Block(std::unique_ptr<std::byte[]> data, std::size_t size)
        : data_(std::move(data)), size_(size) {}
    std::unique_ptr<std::byte[]> data_;
    std::size_t size_;
  };

  // A kept block of `size` bytes, else a new one (its contents are not set).
  Block take(std::size_t size);
  void keep(Block block);
  // Drops what is kept (blocks in use stay with their users).
  void clear();
  std::size_t kept();

 private:
  std::mutex mutex_;
  std::vector<Block> kept_;
};

}  // namespace pelor::accounts
