/*
 * Sorts a file into a category by the extension after its last dot. The extension table is turned
 * at compile time into a 256-slot open-addressed hash keyed by one 64-bit word per extension, so a
 * lookup lowers the case, packs the bytes and probes a few slots, with no allocation and no string
 * comparison. A separate check tells whether a path text opens an app bundle.
 */
#include "analyses/categories.h"

#include <array>
#include <cstdint>

namespace orvane {

namespace {

// The extensions that name a category, lower-case.
struct ExtensionCategory {
  std::string_view ext;
  Category category;
};

using C = Category;
constexpr ExtensionCategory kExtensions[] = {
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
// Adding or removing an extension means changing this count too; 93 keys in 256 slots leaves the
// table under 40 % full, so a probe soon meets an empty slot.
static_assert(std::size(kExtensions) == 93);

// "numbers" is the longest at seven bytes, which is also the most a key can hold, since the top
// byte carries the length.
constexpr std::size_t kLongestExtension = 7;

// An extension of up to seven bytes as one word: its bytes from the lowest, its length in the top
// byte. Lower-casing touches ASCII letters only; any other byte (a replaced one included) can match
// nothing in the table.
constexpr std::uint64_t extension_key(std::string_view ext) {
  // Example: "gz" packs to 0x0200000000007A67, with length 2 on top and 'z','g' below. The length
  // also keeps "a" apart from any text whose further bytes are zero, and makes every key non-zero.
  std::uint64_t key = std::uint64_t{ext.size()} << 56;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    auto c = static_cast<unsigned char>(ext[i]);
    // "JPG" and "jpg" give the same key.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    key |= std::uint64_t{c} << (8 * i);
  }
  return key;
}

// The table as an open-addressed hash of 256 slots, made at compile time: the overview asks it once
// per file, a million times and more in a large home.
constexpr unsigned kSlotBits = 8;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
// The multiply spreads the key's bytes into the top bits, and the top eight of them pick a slot
// from 0 to 255.
constexpr std::size_t slot_of(std::uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits); }

struct Slot {
  std::uint64_t key = 0;  // 0: empty (a key always holds its length)
  Category category = Category::Other;
};

constexpr std::array<Slot, kSlots> make_slots() {
  std::array<Slot, kSlots> slots{};
  for (const auto& e : kExtensions) {
    std::uint64_t key = extension_key(e.ext);
    std::size_t at = slot_of(key);
    while (slots[at].key != 0) at = (at + 1) % kSlots;
    slots[at] = Slot{key, e.category};
  }
  return slots;
}
constexpr std::array<Slot, kSlots> kSlotTable = make_slots();

}  // namespace

Category category_by_name(std::string_view name) {
  auto dot = name.rfind('.');
  // A name with no dot, or whose only dot is its first byte (".bashrc"), has no extension;
  // "a.tar.gz" takes "gz".
  if (dot == std::string_view::npos || dot == 0) return Category::Other;
  std::string_view ext = name.substr(dot + 1);
  // "file." gives an empty extension; one longer than seven bytes cannot be packed and matches
  // nothing.
  if (ext.empty() || ext.size() > kLongestExtension) return Category::Other;
  std::uint64_t key = extension_key(ext);
  // Follows the same probe sequence that make_slots used, ending at the key or at the first empty
  // slot, which always exists.
  for (std::size_t at = slot_of(key);; at = (at + 1) % kSlots) {
    const Slot& s = kSlotTable[at];
    if (s.key == key) return s.category;
    if (s.key == 0) return Category::Other;
  }
}

bool opens_app_bundle(std::string_view text) {
  constexpr std::string_view kSuffix = ".app";
  // "/x/Foo.app/Contents" and "Foo.app" give true; "Foo.apple" gives false.
  return text.find(".app/") != std::string_view::npos ||
         (text.size() >= kSuffix.size() && text.substr(text.size() - kSuffix.size()) == kSuffix);
}

}  // namespace orvane
