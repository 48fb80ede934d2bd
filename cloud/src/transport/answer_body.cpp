/*
 * Implements the Beast body declared in the header: value_type picks the body's source, and writer
 * hands it to the serializer as one buffer of text or as pieces read from the file into one reused
 * buffer.
 */
#include "transport/answer_body.h"

#include <algorithm>
#include <boost/beast/http/error.hpp>

namespace pelor::transport {

// The body changes only once both open and size succeed; on failure it keeps what it had.
bool AnswerBody::value_type::stream(const std::filesystem::path& path) {
  boost::beast::error_code ec;
  boost::beast::file file;
  file.open(path.c_str(), boost::beast::file_mode::scan, ec);
  if (ec) return false;
  auto size = file.size(ec);
  if (ec) return false;
  file_ = std::move(file);
  fileSize_ = size;
  text.clear();
  shared_.reset();
  return true;
}

std::uint64_t AnswerBody::value_type::size() const {
  if (streamed()) return fileSize_;
  // A file takes precedence, then shared text, then the body's own text.
  return shared_ ? shared_->size() : text.size();
}

void AnswerBody::value_type::clear() {
  text.clear();
  shared_.reset();
  boost::beast::error_code ignored;
  if (file_.is_open()) file_.close(ignored);
  fileSize_ = 0;
}

void AnswerBody::writer::init(boost::beast::error_code& ec) {
  ec = {};
  // Rewinds the file so a writer always starts at its first byte.
  if (body_.streamed()) body_.file_.seek(0, ec);
}

boost::optional<std::pair<AnswerBody::writer::const_buffers_type, bool>> AnswerBody::writer::get(
    boost::beast::error_code& ec) {
  ec = {};
  if (!body_.streamed()) {
    const std::string& text = body_.shared_ ? *body_.shared_ : body_.text;
    if (textSent_ || text.empty()) return boost::none;
    textSent_ = true;
    // The whole text goes in one buffer; false says nothing follows.
    return {{boost::asio::buffer(text), false}};
  }
  auto left = body_.fileSize_ - fileSent_;
  if (left == 0) return boost::none;
  if (!piece_) piece_ = std::make_unique<char[]>(kPiece);
  // A 150 KiB file goes out as 64, 64 and 22 KiB, the last with the more flag false.
  auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
  auto got = body_.file_.read(piece_.get(), want, ec);
  if (ec) return boost::none;
  if (got == 0) {  // the file shrank under us: the promised length cannot be kept
    ec = boost::beast::http::error::short_read;
    return boost::none;
  }
  fileSent_ += got;
  return {{boost::asio::buffer(piece_.get(), got), fileSent_ < body_.fileSize_}};
}

}  // namespace pelor::transport
