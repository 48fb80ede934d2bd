/*
 * Implements the page's write_file operation and keeps a per-view set of paths the user has
 * chosen. write_file accepts a path when the call's scope admits it. Failing that, when the scope
 * does not deny it, a path chosen for that view is also accepted, and the check consumes it. The
 * bytes are then decoded and written on the worker pool, and the reply is sent afterwards.
 * allow_chosen_path adds to a view's set and take_chosen_path removes from it, so each choice
 * allows a single write.
 */
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "app/application.h"
#include "chosen_paths.h"
#include "operations.h"
#include "path_scope.h"
#include "url_pattern.h"

namespace ruvedoro::ops {

namespace fs = std::filesystem;

namespace {

// Keyed by raw view pointer; the weak ref set in allow_chosen_path erases the entry when the view
// is finalised, so a later view at the same address starts with no paths.
std::map<WebKitWebView*, std::set<fs::path>>& chosen() {
  static std::map<WebKitWebView*, std::set<fs::path>> paths;
  return paths;
}

// A plain absolute path, or a file: URL with percent-escapes.
std::optional<std::string> path_argument(const nlohmann::json& args) {
  auto path = string_arg(args, "path");
  if (!path || !path->starts_with("file://")) return path;
  gchar* decoded = g_filename_from_uri(path->c_str(), nullptr, nullptr);
  if (!decoded) return std::nullopt;
  std::string out(decoded);
  g_free(decoded);
  return out;
}

// The bytes as Base64 text or as a list of byte values.
std::optional<std::vector<std::uint8_t>> data_argument(const nlohmann::json& args) {
  auto it = args.find("data");
  if (it == args.end()) return std::nullopt;
  if (it->is_array()) {
    std::vector<std::uint8_t> out;
    out.reserve(it->size());
    for (const auto& value : *it) {
      // Every element must be an unsigned integer up to 255; [1, 256] or [-1] rejects the whole
      // argument.
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(value.get<std::uint64_t>()));
    }
    return out;
  }
  if (!it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  // Base64 decodes to fewer bytes than its text, so the text length is enough room; newlines,
  // carriage returns and spaces are skipped, and the buffer is cut to the decoded length
  // afterwards.
  std::vector<std::uint8_t> out(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\n\r ", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

const grants::BaseDirs& base_dirs() {
  // Computed once per process from the application identifier and the environment; later changes
  // to the environment are not seen.
  static const auto dirs =
      grants::BaseDirs::from_process_environment(current_application().context.config.identifier);
  return dirs;
}

std::optional<std::string> write_bytes(const fs::path& path,
                                       const std::vector<std::uint8_t>& bytes) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; O_TRUNC drops
  // existing content; new files get mode 0644 before the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::string("cannot open ") + path.string() + ": " + std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a write of zero bytes counts as a failure rather than
    // looping again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string error =
          std::string("cannot write ") + path.string() + ": " + std::strerror(errno);
      ::close(fd);
      return error;
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a delayed write error, so its result is checked too.
  if (::close(fd) != 0)
    return std::string("cannot write ") + path.string() + ": " + std::strerror(errno);
  return std::nullopt;
}

// The path is checked on the main thread (a chosen path is taken once, there); decoding and
// writing the bytes run on the worker pool.
void write_file(Call& call) {
  auto path = path_argument(call.args);
  auto data = call.args.find("data");
  // Only the presence and kind of data are checked here; bad contents are reported by the
  // background step, after the path was accepted.
  if (!path || data == call.args.end() || !(data->is_string() || data->is_array())) {
    call.reply->reject("write_file needs a path and the data");
    return;
  }
  auto normal = grants::normalise_absolute(*path);
  if (!normal) {
    call.reply->reject("not an absolute path: " + *path);
    return;
  }
  const fs::path resolved = grants::resolve_links(*normal);
  const grants::PathScope scope(call.decision.scope, base_dirs());
  // Order matters: a path the scope admits does not consume a chosen path, and a path the scope
  // denies is refused without consuming one.
  const bool admitted = scope.admits_resolved(resolved) ||
                        (!scope.denies_resolved(resolved) && take_chosen_path(call.view, resolved));
  if (!admitted) {
    call.reply->reject("the path is outside the allowed folders: " + *path);
    return;
  }
  auto reply = call.reply;
  // The arguments move into a shared_ptr so the worker closure carries the data without copying
  // it; call.args must not be relied on after this.
  run_in_background<std::optional<std::string>>(
      reply,
      [resolved, args = std::make_shared<nlohmann::json>(
                     std::move(call.args))]() -> std::optional<std::string> {
        auto bytes = data_argument(*args);
        if (!bytes) return "write_file needs the data as Base64 text or a list of bytes";
        return write_bytes(resolved, *bytes);
      },
      [reply](std::optional<std::string> error) {
        // nullopt from the worker means the whole buffer was written and closed.
        if (error) return reply->reject(*error);
        reply->resolve(nullptr);
      });
}

constexpr std::array kOperations = {
    Operation{"plugin:fs|write_file", write_file},
};

}  // namespace

std::span<const Operation> fs_operations() { return kOperations; }

void allow_chosen_path(WebKitWebView* view, const std::string& path) {
  auto normal = grants::normalise_absolute(path);
  if (!normal) return;
  // The weak ref is added only with a view's first path, so it fires once and erases the view's
  // whole set.
  if (chosen().find(view) == chosen().end())
    g_object_weak_ref(
        G_OBJECT(view),
        [](gpointer, GObject* gone) { chosen().erase(reinterpret_cast<WebKitWebView*>(gone)); },
        nullptr);
  chosen()[view].insert(grants::resolve_links(*normal));
}

bool take_chosen_path(WebKitWebView* view, const fs::path& resolved) {
  auto it = chosen().find(view);
  // erase returns how many were removed, so a chosen path matches once; a second write to it needs
  // a new choice or a scope that admits it.
  return it != chosen().end() && it->second.erase(resolved) > 0;
}

}  // namespace ruvedoro::ops
