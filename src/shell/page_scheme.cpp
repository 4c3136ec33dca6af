/*
 * Answers the page scheme's requests from the embedded asset table. on_request maps the URI's host
 * and raw path to an asset, and finish builds the response with the content type, the page's
 * policy and no-cache headers. Anything not found gets a plain-text 404.
 */
#include "shell/page_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "shell/start_trace.h"

namespace orvane {

namespace {

void finish(WebKitURISchemeRequest* request, const AppContext& context, int status, const char* reason,
            std::string_view type, const unsigned char* data, std::size_t size) {
  // The stream reads the bytes in place and frees nothing, so they must stay alive until the
  // response has been read.
  GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, reason);
  std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // The view takes the type from the headers as well; a module script under any other type is
  // refused and the window stays blank.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", context.content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<const AppContext*>(data);
  // sizeof counts the closing zero, so the 404 body sends 9 of its 10 bytes.
  static constexpr unsigned char kNotFound[] = "Not Found";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI that fails to parse leaves asset null and gets the same 404 as an unknown path.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  const EmbeddedAsset* asset = nullptr;
  if (parsed) {
    const char* host = g_uri_get_host(parsed);
    // The table is keyed by the path as the page's build wrote it, so the request's path is taken
    // as sent (no decoding, no query).
    if (host && std::string_view(host) == kPageHost && context.embedded_assets) {
      std::string path = g_uri_get_path(parsed);
      if (path.empty() || path == "/") path = "/index.html";
      asset = find_asset(*context.embedded_assets, path);
    }
    g_uri_unref(parsed);
  }
  if (!asset) {
    finish(request, context, 404, "Not Found", "text/plain; charset=utf-8", kNotFound, sizeof kNotFound - 1);
    return;
  }
  finish(request, context, 200, "OK", mime_type_for(asset->path), asset->bytes.data(), asset->bytes.size());
  // The path is copied into a std::string to give the start trace a terminated text.
  orvane_start_mark_served(std::string(asset->path).c_str());
}

}  // namespace

void register_page_scheme(WebKitWebContext* web_context, const AppContext& context) {
  // The context travels as untyped user data, and on_request casts it back to const. No destroy
  // function is given, since the context is not owned here.
  webkit_web_context_register_uri_scheme(web_context, kPageScheme, on_request, const_cast<AppContext*>(&context),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // The scheme is marked secure and CORS-enabled, so the page it serves counts as a secure origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace orvane
