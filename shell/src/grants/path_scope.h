// Path scopes of the file-system service: entries such as {"path": "$APPDATA/**"} tested
// against the absolute path a call names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base_dirs.h"
#include "grant_table.h"

namespace ruvedoro::grants {

// Lexical normalisation of an absolute path: "." dropped, ".." applied, repeated "/" folded.
// Nothing for a relative path or one whose ".." climbs above the root.
std::optional<std::filesystem::path> normalise_absolute(std::string_view path);

// Segment-wise glob: `*` and `?` stay within one segment, a whole "**" segment spans zero or
// more segments. Both sides are absolute, already normalised paths.
bool path_glob_match(const std::filesystem::path& pattern, const std::filesystem::path& path);

class PathScope {
 public:
  PathScope(const ScopeSet& scope, const BaseDirs& dirs);

  // The path with symlinks resolved when it is admitted (an allow entry matches and no deny
  // entry does; deny wins), nothing otherwise.
  std::optional<std::filesystem::path> admit(std::string_view path) const;
  // Whether an already resolved path is admitted, and whether a deny entry names it.
  bool admits_resolved(const std::filesystem::path& resolved) const;
  bool denies_resolved(const std::filesystem::path& resolved) const;

 private:
  struct Entry {
    std::filesystem::path base;  // resolved folder of the variable, matched literally
    std::filesystem::path tail;  // glob below it, may be empty
  };
  static std::vector<Entry> compile(const ScopeList& values, const BaseDirs& dirs);
  static bool matches(const Entry& entry, const std::filesystem::path& resolved);

  std::vector<Entry> allow_;
  std::vector<Entry> deny_;
};

// Resolves symlinks through the longest existing prefix of a normalised absolute path.
std::filesystem::path resolve_links(const std::filesystem::path& path);

}  // namespace ruvedoro::grants
