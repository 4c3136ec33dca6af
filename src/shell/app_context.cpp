/*
 * Assembles the application's fixed context at startup from literal values and build settings, and
 * derives the updater's settings from it; updater_config only copies from a record that
 * build_generated_context has filled.
 */
#include "shell/app_context.h"

#include <cstdio>
#include <cstdlib>

#include "build_settings.h"
#include "shell/bridge_message.h"

namespace orvane {

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "orvane: %s\n", message.c_str());
  std::abort();
}

}  // namespace

UpdaterConfig updater_config(const AppContext& context) {
  UpdaterConfig c;
  c.endpoints = context.updates.endpoints;
  c.public_key = context.updates.public_key;
  c.current_version = context.package.version;
  // Never the loopback allowance: a window only ever talks https to its update server.
  c.allow_loopback_http = false;
  return c;
}

// Linear search in window order: the first window with the label wins, and an unknown label gives
// nullptr.
const WindowConfig* AppContext::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

AppContext build_generated_context() {
  AppContext c;
  c.package.product_name = "Orvane";
  c.package.version = "1.1.0";
  auto semver = parse_semver(c.package.version);
  // A version that does not parse stops the process here rather than leaving semver unset.
  if (!semver) fatal("the version " + c.package.version + " is not a semantic version");
  c.package.semver = *semver;
  c.package.identifier = "com.orvane.app";
  c.package.author = "Quellin Labs";
  c.package.description = "디스크 용량을 트리로 시각화하는 도구";
  c.package.package_name = "orvane";

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Orvane";
  main.width = 1000.0;
  main.height = 700.0;
  main.min_width = 800.0;
  main.min_height = 600.0;
  c.windows.push_back(main);

  c.page_origin = "app://localhost";
  // An empty build setting keeps the embedded origin.
  if (*build::kDevUrl) {
    // Checked at configure time to be http://localhost:<port>/ or http://127.0.0.1:<port>/.
    std::string dev = build::kDevUrl;
    c.dev_url = dev;
    c.page_origin = dev.substr(0, dev.size() - 1);
  }

  c.permissions.window_patterns = {"main"};
  c.permissions.shell_calls = allowed_shell_calls();
  c.permissions.url_scope = {"mailto:*", "tel:*", "http://*", "https://*",
                             "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"};

  // Without an endpoint, UpdateSettings::enabled() is false, so an empty setting turns updates
  // off.
  if (*build::kUpdateEndpoint) c.updates.endpoints.push_back(build::kUpdateEndpoint);
  c.updates.public_key = build::kUpdatePublicKey;

  c.embedded_assets = &embedded_assets();
  c.content_security_policy = content_security_policy(embedded_script_hashes());
  return c;
}

}  // namespace orvane
