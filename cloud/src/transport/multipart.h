#pragma once
// Reads a multipart/form-data body (file uploads) into its named parts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelor::transport {

struct FormPart {
  std::string name;
  std::string filename;      // "" for a plain field
  std::string_view content;  // points into the body it was read from
};

// The parts of `body`; empty when the content type names no boundary or the body is malformed.
std::optional<std::vector<FormPart>> parseMultipart(std::string_view contentType,
                                                    std::string_view body);

}  // namespace pelor::transport
