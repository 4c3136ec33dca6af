#pragma once
// Everything the window needs to start, compiled in: identity, version, the one window, where the
// page comes from, update settings and what the page may call. There is no configuration file.
#include <optional>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "update/updater.h"

namespace orvane {

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
};

struct PackageInfo {
  std::string product_name;
  std::string version;
  SemanticVersion semver;
  std::string identifier;
  std::string author;
  std::string description;
  std::string package_name;
};

struct WindowConfig {
  std::string label;
  std::string url;  // a page of the embedded files, relative to the app origin
  std::string title;
  double width = 0, height = 0;
  double min_width = 0, min_height = 0;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, visible = true, focused = true;
  bool fullscreen = false, maximized = false, always_on_top = false;
  std::optional<std::string> theme;  // none: follow the system
};

struct UpdateSettings {
  std::vector<std::string> endpoints;  // URL templates with {{target}}, {{arch}}, {{current_version}}
  std::string public_key;              // base64 of a minisign public-key file
  std::string windows_install_mode;
  bool enabled() const { return !endpoints.empty() && !public_key.empty(); }
};

struct Permissions {
  std::vector<std::string> window_patterns;  // windows the page calls are allowed from
  std::vector<std::string> shell_calls;      // the shell facilities the page may call
  std::vector<std::string> url_scope;        // what the URL opener may open
};

struct AppContext {
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string page_origin;             // "app://localhost", or the development server's
  std::optional<std::string> dev_url;  // development builds only
  std::string dist_dir;
  Permissions permissions;
  UpdateSettings updates;
  const std::vector<EmbeddedAsset>* embedded_assets = nullptr;
  std::string content_security_policy;

  const WindowConfig* window(std::string_view label) const;
};

// Fills the record from fixed values and the build settings; a value that does not parse is a
// fatal error (message on standard error, abort).
AppContext build_generated_context();

// The update facility's settings from the context: its endpoints and key, the running version, the
// running executable, and https only.
UpdaterConfig updater_config(const AppContext& context);

// "1.1.0" -> {1, 1, 0}; none for anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace orvane
