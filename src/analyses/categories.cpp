#include "analyses/categories.h"

#include <algorithm>

namespace orvane {

namespace {

struct Extension {
  std::string_view ext;
  Category category;
};

using C = Category;
constexpr Extension kExtensions[] = {
    {"gz", C::Archives},    {"7z", C::Archives},    {"xz", C::Archives},      {"zip", C::Archives},
    {"tar", C::Archives},   {"tgz", C::Archives},   {"rar", C::Archives},     {"dmg", C::Archives},
    {"pkg", C::Archives},   {"iso", C::Archives},   {"bz2", C::Archives},     {"zst", C::Archives},
    {"mp3", C::Audio},      {"wav", C::Audio},      {"aac", C::Audio},        {"m4a", C::Audio},
    {"aif", C::Audio},      {"ogg", C::Audio},      {"wma", C::Audio},        {"flac", C::Audio},
    {"aiff", C::Audio},     {"alac", C::Audio},     {"a", C::Developer},      {"c", C::Developer},
    {"h", C::Developer},    {"o", C::Developer},    {"rs", C::Developer},     {"js", C::Developer},
    {"ts", C::Developer},   {"go", C::Developer},   {"py", C::Developer},     {"cc", C::Developer},
    {"kt", C::Developer},   {"rb", C::Developer},   {"cs", C::Developer},     {"sh", C::Developer},
    {"so", C::Developer},   {"tsx", C::Developer},  {"jsx", C::Developer},    {"cpp", C::Developer},
    {"hpp", C::Developer},  {"php", C::Developer},  {"java", C::Developer},   {"json", C::Developer},
    {"lock", C::Developer}, {"wasm", C::Developer}, {"swift", C::Developer},  {"class", C::Developer},
    {"dylib", C::Developer}, {"md", C::Documents},  {"pdf", C::Documents},    {"doc", C::Documents},
    {"xls", C::Documents},  {"ppt", C::Documents},  {"txt", C::Documents},    {"key", C::Documents},
    {"csv", C::Documents},  {"rtf", C::Documents},  {"odt", C::Documents},    {"docx", C::Documents},
    {"xlsx", C::Documents}, {"pptx", C::Documents}, {"epub", C::Documents},   {"pages", C::Documents},
    {"numbers", C::Documents}, {"jpg", C::Images},  {"png", C::Images},       {"gif", C::Images},
    {"tif", C::Images},     {"bmp", C::Images},     {"svg", C::Images},       {"raw", C::Images},
    {"cr2", C::Images},     {"nef", C::Images},     {"arw", C::Images},       {"dng", C::Images},
    {"psd", C::Images},     {"jpeg", C::Images},    {"heic", C::Images},      {"heif", C::Images},
    {"webp", C::Images},    {"tiff", C::Images},    {"mp4", C::Videos},       {"mov", C::Videos},
    {"avi", C::Videos},     {"mkv", C::Videos},     {"m4v", C::Videos},       {"wmv", C::Videos},
    {"flv", C::Videos},     {"mpg", C::Videos},     {"3gp", C::Videos},       {"webm", C::Videos},
    {"mpeg", C::Videos},
};
static_assert(std::size(kExtensions) == 93);

constexpr std::size_t kLongestExtension = 7;

}  // namespace

Category category_by_name(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Category::Other;
  std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > kLongestExtension) return Category::Other;
  // Lower-casing touches ASCII letters only; any other byte (a replaced one included) can match
  // nothing in the table.
  char lower[kLongestExtension];
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = ext[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view key(lower, ext.size());
  for (const auto& e : kExtensions)
    if (e.ext == key) return e.category;
  return Category::Other;
}

bool opens_app_bundle(std::string_view text) {
  constexpr std::string_view kSuffix = ".app";
  return text.find(".app/") != std::string_view::npos ||
         (text.size() >= kSuffix.size() && text.substr(text.size() - kSuffix.size()) == kSuffix);
}

}  // namespace orvane
