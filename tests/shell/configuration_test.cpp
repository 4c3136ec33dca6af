// The compiled-in configuration, the page's files and the opener's scope.
#include <algorithm>

#include <gtest/gtest.h>

#include "shell/app_context.h"
#include "shell/assets.h"
#include "shell/url_scope.h"

namespace orvane {
namespace {

// Checks that build_generated_context yields the compiled-in package identity, exactly one window
// labelled "main" with its size and minimum size, and the permissions and page files; looking up a
// label that is not configured gives nullptr.
TEST(AppContext, HoldsIdentityWindowAndPermissions) {
  AppContext c = build_generated_context();
  EXPECT_EQ(c.package.product_name, "Orvane");
  EXPECT_EQ(c.package.version, "1.1.0");
  EXPECT_EQ(c.package.semver.major, 1u);
  EXPECT_EQ(c.package.semver.minor, 1u);
  EXPECT_EQ(c.package.semver.patch, 0u);
  EXPECT_EQ(c.package.identifier, "com.orvane.app");
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig* main = c.window("main");
  // ASSERT rather than EXPECT, so the test stops before `main` is dereferenced below when the
  // lookup fails.
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Orvane");
  EXPECT_EQ(main->width, 1000.0);
  EXPECT_EQ(main->height, 700.0);
  EXPECT_EQ(main->min_width, 800.0);
  EXPECT_EQ(main->min_height, 600.0);
  EXPECT_EQ(c.window("other"), nullptr);
  EXPECT_EQ(c.permissions.window_patterns, std::vector<std::string>{"main"});
  // Only the number of allowed shell calls is pinned here; a call added to or dropped from the
  // configuration changes this count.
  EXPECT_EQ(c.permissions.shell_calls.size(), 12u);
  ASSERT_NE(c.embedded_assets, nullptr);
  // The context's page files are searched by their absolute path, the only form find_asset matches
  // (see EmbeddedPage below).
  EXPECT_NE(find_asset(*c.embedded_assets, "/index.html"), nullptr);
}

// A default-built UpdateSettings has neither endpoint nor key, and enabled() must then report
// false.
TEST(AppContext, UpdatesNeedAnEndpointAndAKey) {
  UpdateSettings none;
  EXPECT_FALSE(none.enabled());
}

TEST(AppContext, TheUpdateFacilityNeverAllowsPlainHttp) {
  AppContext context = build_generated_context();
  // updater_config takes the endpoints and key from the context's update settings and the version
  // from the package, and keeps loopback http switched off.
  UpdaterConfig c = updater_config(context);
  EXPECT_FALSE(c.allow_loopback_http);
  EXPECT_EQ(c.current_version, "1.1.0");
  // Left empty; the streamed note marks that the running executable is meant.
  EXPECT_TRUE(c.executable.empty()) << "the running executable";
  EXPECT_EQ(c.endpoints, context.updates.endpoints);
  EXPECT_EQ(c.public_key, context.updates.public_key);
}

// Every embedded path must be absolute, and no component may start with a dot: "/.env" and
// "/a/.git/x" would both fail, since each contains "/.".
TEST(EmbeddedPage, ServesFilesWithoutDotFiles) {
  const auto& assets = embedded_assets();
  ASSERT_FALSE(assets.empty());
  const EmbeddedAsset* index = find_asset(assets, "/index.html");
  ASSERT_NE(index, nullptr);
  // Views the file's bytes as text, without copying them, so the opening tag can be searched for.
  std::string_view html(reinterpret_cast<const char*>(index->bytes.data()), index->bytes.size());
  EXPECT_NE(html.find("<html"), std::string_view::npos);
  for (const auto& a : assets) {
    EXPECT_TRUE(a.path.starts_with("/")) << a.path;
    EXPECT_EQ(a.path.find("/."), std::string_view::npos) << a.path << " is a dot file";
  }
  // Lookups are exact, with no slash added and no prefix or suffix match, so "/index.htm" misses
  // although "/index.html" exists.
  EXPECT_EQ(find_asset(assets, "index.html"), nullptr);  // only the absolute path
  EXPECT_EQ(find_asset(assets, "/index.htm"), nullptr);
  // The built page has its script and style under /assets/; without them the window shows the
  // placeholder, which says why.
  const bool built =
      std::any_of(assets.begin(), assets.end(), [](const EmbeddedAsset& a) { return a.path.starts_with("/assets/"); });
  // Ties the placeholder to the build: when any /assets/ file exists, index.html must not contain
  // "not built", and when none exists it must.
  EXPECT_EQ(html.find("not built") == std::string_view::npos, built);
}

// The expected types show that matching ignores case ("/ICON.PNG") and looks only at the last path
// component, so the dot in the folder "a.b" gives no type.
TEST(EmbeddedPage, TypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/index.html", "text/html; charset=utf-8"},
           {"/assets/index-qjSX0cGG.js", "text/javascript; charset=utf-8"},
           {"/assets/index-DiF79JU2.css", "text/css; charset=utf-8"},
           {"/assets/PretendardVariable-CJuje-Rk.woff2", "font/woff2"},
           {"/ICON.PNG", "image/png"},
           {"/a.b/noext", "application/octet-stream"},
           {"/file.unknown", "application/octet-stream"},
       }) {
    EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
  }
}

// The policy is fixed text with the argument spliced into script-src after 'self'; an empty
// argument leaves 'self' alone there, with no trailing space.
TEST(EmbeddedPage, PolicyAllowsOnlyOwnFilesAndHashedInlineScripts) {
  EXPECT_EQ(content_security_policy(""),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "img-src 'self' data:; connect-src 'self'");
  EXPECT_EQ(content_security_policy("'sha256-abc=' 'sha256-def='"),
            "default-src 'self'; script-src 'self' 'sha256-abc=' 'sha256-def='; style-src 'self' 'unsafe-inline'; "
            "font-src 'self'; img-src 'self' data:; connect-src 'self'");
}

// Checks against the scope from the generated permissions: http, https, mailto and tel are
// allowed, the one settings address is allowed only in full, and other schemes, spaces, newlines
// and empty input are refused.
TEST(UrlScope, OpensWebMailPhoneAndTheSettingsAddressOnly) {
  std::vector<std::string> scope = build_generated_context().permissions.url_scope;
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://example.com/", true},
           {"http://example.com/path?q=1", true},
           {"mailto:someone@example.com", true},
           {"tel:+821012345678", true},
           {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles", true},
           // The '?' of the settings address is a literal, not a wildcard.
           {"x-apple.systempreferences:com.apple.preference.securityXPrivacy_AllFiles", false},
           {"x-apple.systempreferences:com.apple.preference.security?Privacy_Camera", false},
           {"file:///etc/passwd", false},
           {"javascript:alert(1)", false},
           {"app://localhost/index.html", false},
           {"ftp://example.com/", false},
           {"https://exa mple.com/", false},
           {"https://example.com/\n", false},
           {"", false},
       }) {
    EXPECT_EQ(url_in_scope(scope, c.url), c.allowed) << c.url;
  }
  // The refusal text is a fixed prefix followed by the URL unchanged.
  EXPECT_EQ(url_not_allowed_text("file:///x"), "Not allowed to open url file:///x");
}

}  // namespace
}  // namespace orvane
