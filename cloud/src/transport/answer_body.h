#pragma once
// The body of an answer: text made for this call, text shared with a cache (the page's files,
// compressed once), or a file streamed from disk a piece at a time as the socket takes it. A
// slow reader of a large file so holds one piece in memory, never the file.
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace pelor::transport {

struct AnswerBody {
  // What a streamed file holds in memory while it is being sent.
  static constexpr std::size_t kPiece = 64 * 1024;

  class value_type {
   public:
    std::string text;  // the body, unless it is shared or streamed

    // The body is this cached text, kept alive by the answer instead of copied into it.
    void share(std::shared_ptr<const std::string> cached) { shared_ = std::move(cached); }
    // The body is this file, read as it is sent; false when it cannot be opened.
    bool stream(const std::filesystem::path& path);
    bool streamed() const { return file_.is_open(); }
    std::uint64_t size() const;
    // The bytes the answer itself keeps in memory until it is sent (cached text is the cache's).
    std::uint64_t heldBytes() const { return streamed() ? kPiece : text.size(); }
    // No body any more (a HEAD answer keeps only the size in its header).
    void clear();

   private:
    friend struct AnswerBody;
    std::shared_ptr<const std::string> shared_;
    boost::beast::file file_;
    std::uint64_t fileSize_ = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(boost::beast::error_code& ec);
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec);

   private:
    value_type& body_;
    bool textSent_ = false;
    std::uint64_t fileSent_ = 0;
    std::unique_ptr<char[]> piece_;  // allocated on the first piece of a file
  };
};

}  // namespace pelor::transport
