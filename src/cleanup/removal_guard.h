#pragma once
// The deletion guard: the one place that decides whether a requested path may be removed. It only
// looks; it never removes anything and keeps nothing between calls.
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Areas of the home folder that hold application data, documents or backups, relative to the home
// folder, in the order in which they are tested.
inline constexpr std::string_view kProtectedAreas[] = {
    "Library/Application Support",
    "Library/Containers",
    "Library/Group Containers",
    "Library/Mobile Documents",
    "Library/Mail",
    "Library/Messages",
    "Library/Keychains",
    "Library/CloudStorage",
    "Library/Developer/CoreSimulator/Devices",
    ".pyenv",
    "Documents",
    "Desktop",
    "Pictures",
    "Movies",
    "Music",
};

// The protected areas as absolute paths: the home folder, unresolved, joined with each area in table
// order. Shared with the cleanup scan, which never offers anything inside them.
std::vector<std::string> protected_paths(std::string_view home);

}  // namespace orvane
