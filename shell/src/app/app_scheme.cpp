/*
 * Answers requests on the app scheme from the embedded asset table. A path is resolved to an
 * entry, and the entry's bytes are decompressed and handed to WebKit as a 200 response with a
 * content type. An unknown path or a failed decompression finishes the request with a not-found
 * error instead. Each request runs through guarded(), so no exception reaches WebKit, and each one
 * pushes back a delayed heap trim. Registration also marks the scheme as secure and CORS-enabled.
 */
#include "app/app_scheme.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/boundary.h"
#include "app/heap_trim.h"
#include "app/windows.h"

namespace ruvedoro {
namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file for %s", path);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The decompressed bytes move into the response body: WebKit reads them once and frees them.
GBytes* take_bytes(std::vector<unsigned char> bytes) {
  // The vector lives on the heap so its buffer stays in place. Ownership is released only once the
  // GBytes refers to it, and the free function rebuilds a unique_ptr to delete it.
  auto owner = std::make_unique<std::vector<unsigned char>>(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(
      owner->data(), owner->size(),
      [](gpointer data) {
        std::unique_ptr<std::vector<unsigned char>>(static_cast<std::vector<unsigned char>*>(data));
      },
      owner.get());
  owner.release();
  return body;
}

void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& assets = *static_cast<const AssetTable*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const AssetEntry* entry = resolve_asset(assets, path ? path : "");
  if (!entry) return finish_not_found(request, path);
  std::vector<unsigned char> bytes;
  try {
    bytes = decompress_asset(assets, *entry);
  } catch (const std::exception&) {
    return finish_not_found(request, path);
  }
  // The content type is worked out from the bytes while they are still here, before they move into
  // the body.
  std::string type(asset_content_type(entry->key, bytes));
  const auto size = static_cast<gint64>(bytes.size());
  GBytes* body = take_bytes(std::move(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  // The memory stream keeps its own reference to the body, so this local one can be dropped at
  // once.
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  // If serve_asset throws, finished stays false and the request still gets an error, so WebKit is
  // not left waiting. When the body completed, the request is already finished and is not finished
  // a second time.
  bool finished = false;
  guarded(
      "serving an embedded file",
      [&] {
        serve_asset(request, user_data);
        finished = true;
      },
      [&] {
        if (!finished) finish_not_found(request, "");
      });
  trim_heap_when_idle();
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AssetTable& assets) {
  const std::string scheme(kAppScheme);
  // The asset table is passed as user data with no destroy notify, so the scheme never frees it
  // and the table must outlive the context.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         const_cast<AssetTable*>(&assets), nullptr);
  // Secure, so the page is a secure context; CORS-enabled, so its module scripts and its fetches
  // to the back end follow the ordinary cross-origin rules.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ruvedoro
