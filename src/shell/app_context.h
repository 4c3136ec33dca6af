#pragma once
// Everything the window needs to start, compiled in: identity, version, the one window, where the
// page comes from, update settings and what the page may call. There is no configuration file.
#include <optional>
#include <string>
#include <vector>

#include "common/semver.h"
#include "shell/assets.h"
#include "update/updater.h"

namespace orvane {

// The package's identity. The version is the application-version query's answer and the update
// check's current version; the identifier names the application (its single instance, its data
// folder). Nothing at run time reads the product name (the window's title is its own setting), the
// author, the description or the package name, nor the parsed version: they are the package's
// record, the version checked when the context is built.
struct PackageInfo {
  std::string product_name;
  std::string version;
  Semver semver;
  std::string identifier;
  std::string author;
  std::string description;
  std::string package_name;
};

// The one window. What is not held here is GTK's default for a new window, which the window keeps:
// it can be maximised, minimised and closed, is neither full screen, maximised nor kept on top, and
// follows the system's appearance (the page reads the theme itself).
struct WindowConfig {
  std::string label;
  std::string url;  // a page of the embedded files, relative to the app origin
  std::string title;
  double width = 0, height = 0;
  double min_width = 0, min_height = 0;
  bool resizable = true;
  bool decorations = true, visible = true, focused = true;
};

// No install mode for Windows installers: an update here replaces the executable itself.
struct UpdateSettings {
  std::vector<std::string> endpoints;  // URL templates with {{target}}, {{arch}}, {{current_version}}
  std::string public_key;              // base64 of a minisign public-key file
  bool enabled() const { return !endpoints.empty() && !public_key.empty(); }
};

// What the page may call. The window patterns are the record's, unread at run time: the shell makes
// one window, so every page call comes from the window they name.
struct Permissions {
  std::vector<std::string> window_patterns;  // windows the page calls are allowed from (unread)
  std::vector<std::string> shell_calls;      // the shell facilities the page may call
  std::vector<std::string> url_scope;        // what the URL opener may open
};

// The built page's folder is the build's (ui/dist, CMake's ORVANE_PAGE_DIST): its files are
// `embedded_assets`.
struct AppContext {
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string page_origin;             // "app://localhost", or the development server's
  std::optional<std::string> dev_url;  // development builds only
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

}  // namespace orvane
