#pragma once
// The overview's eight file categories and the rule that sorts a file into one of them.
#include <array>
#include <cstdint>
#include <string_view>

namespace orvane {

enum class Category : std::uint8_t { Videos, Images, Audio, Documents, Archives, Developer, Apps, Other };
inline constexpr std::size_t kCategoryCount = 8;

struct CategoryName {
  std::string_view key;
  std::string_view label;
};
// In output order.
inline constexpr std::array<CategoryName, kCategoryCount> kCategoryNames{{
    {"videos", "비디오"},
    {"images", "이미지"},
    {"audio", "오디오"},
    {"documents", "문서"},
    {"archives", "아카이브"},
    {"developer", "개발"},
    {"apps", "앱"},
    {"other", "기타"},
}};

// The category of a file by its own name alone (the extension after its last dot, ASCII letters
// compared without case); the ".app/" rule is the caller's, who knows the folders on the way.
Category category_by_name(std::string_view name);

// True when a path that continues below a component of this text (a folder name, or the root's
// whole text) would contain ".app/" because of it.
bool opens_app_bundle(std::string_view text);

}  // namespace orvane
