/*
 * Splits a multipart/form-data body into named parts without copying their contents.
 * parseMultipart reads the boundary from the content type and walks the body one delimiter at a
 * time. It hands each part's header block to readPartHeaders, which uses parameter to pull out
 * name and filename. Any break in the expected framing fails the whole body rather than returning
 * a partial list.
 */
#include "transport/multipart.h"

#include "core/text.h"

namespace pelor::transport {
namespace {

constexpr std::size_t kMaxBoundary = 70;  // RFC 2046
// A 65th part fails the parse, but exactly 64 parts followed by the closing delimiter are
// accepted.
constexpr std::size_t kMaxParts = 64;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of `key` among `;`-separated parameters, unquoted; nullopt when absent.
std::optional<std::string> parameter(std::string_view header, std::string_view key) {
  while (!header.empty()) {
    auto end = header.find(';');
    auto item = trimmed(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    auto eq = item.find('=');
    // Only the header side is lowercased, so `key` must be given in lowercase. The first matching
    // item wins, and an item without '=' (the media type, or form-data) is skipped.
    if (eq == std::string_view::npos || text::lower(trimmed(item.substr(0, eq))) != key) continue;
    auto value = trimmed(item.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

// Fills name and filename from the part's header block; false without a form-data disposition.
bool readPartHeaders(std::string_view headers, FormPart& part) {
  bool named = false;
  while (!headers.empty()) {
    auto end = headers.find("\r\n");
    auto line = headers.substr(0, end);
    headers = end == std::string_view::npos ? std::string_view{} : headers.substr(end + 2);
    auto colon = line.find(':');
    // A header line without a colon fails the whole part, even if a valid disposition comes before
    // or after it.
    if (colon == std::string_view::npos) return false;
    if (text::lower(trimmed(line.substr(0, colon))) != "content-disposition") continue;
    auto value = line.substr(colon + 1);
    auto name = parameter(value, "name");
    if (!name) return false;
    part.name = std::move(*name);
    // A later Content-Disposition line overwrites the name and filename taken from an earlier one.
    part.filename = parameter(value, "filename").value_or("");
    named = true;
  }
  return named;
}

}  // namespace

std::optional<std::vector<FormPart>> parseMultipart(std::string_view contentType,
                                                    std::string_view body) {
  if (text::lower(trimmed(contentType.substr(0, contentType.find(';')))) != "multipart/form-data")
    return std::nullopt;
  auto boundary = parameter(contentType, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > kMaxBoundary) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  const std::string separator = "\r\n" + delimiter;

  // Anything before the first delimiter is skipped. With boundary xy, the body --xy CRLF, a
  // disposition naming a, a blank line, then hi CRLF --xy-- gives one part named a with content
  // hi.
  auto at = body.find(delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  at += delimiter.size();
  std::vector<FormPart> parts;
  while (true) {
    if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n" || parts.size() == kMaxParts) return std::nullopt;
    at += 2;
    auto headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) return std::nullopt;
    FormPart part;
    if (!readPartHeaders(body.substr(at, headersEnd - at), part)) return std::nullopt;
    auto contentStart = headersEnd + 4;
    // A part's content ends at the CRLF before the next delimiter, so that CRLF is framing, not
    // content. The views point into body, which must outlive the result.
    auto next = body.find(separator, contentStart);
    if (next == std::string_view::npos) return std::nullopt;
    part.content = body.substr(contentStart, next - contentStart);
    parts.push_back(std::move(part));
    at = next + separator.size();
  }
}

}  // namespace pelor::transport
