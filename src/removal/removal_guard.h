#pragma once
// The deletion guard: the one place that decides whether a requested path may be removed. It only
// looks; it never removes anything and keeps nothing beyond one command or one scan. An approval
// names the item by its canonical path and by the (device, inode) of the first look, so that the
// removal acts on exactly what was judged and can check right before acting that it is still the
// same file.
#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/entry_status.h"
#include "platform/place.h"
#include "platform/trash.h"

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

inline constexpr const char* kNotFoundText = "경로를 찾을 수 없습니다.";
inline constexpr const char* kLinkNotDeletedText = "심볼릭 링크는 삭제하지 않습니다.";
inline constexpr const char* kLinkNotMovedText = "심볼릭 링크는 이동하지 않습니다.";
inline constexpr const char* kResolveFailedPrefix = "경로 확인 실패: ";
inline constexpr const char* kHomeItselfText = "홈 디렉토리 자체는 삭제할 수 없습니다.";
inline constexpr const char* kOutsideHomeDeleteText = "홈 디렉토리 밖의 경로는 삭제할 수 없습니다.";
inline constexpr const char* kOutsideHomeMoveText = "홈 디렉토리 밖의 경로는 이동할 수 없습니다.";
inline constexpr const char* kProtectedText = "보호된 영역(앱 데이터·문서·백업 등)은 삭제할 수 없습니다.";
inline constexpr const char* kGitRootText = "git 저장소 루트는 삭제할 수 없습니다.";
inline constexpr const char* kSingleFileText = "이 동작은 단일 파일에만 적용됩니다.";
inline constexpr const char* kOutsideXcodeText =
    "Xcode 저장소 밖의 경로는 이동할 수 없습니다(활성 시뮬레이터 데이터는 보호됨).";
// A mount point, or a folder holding one, is refused whole: what is mounted there is another file
// system or, for a bind mount, a folder elsewhere, which removing this path must never reach.
inline constexpr const char* kMountRefusedText = "홈 디렉토리 밖의 경로는 삭제할 수 없습니다.";
inline constexpr const char* kMountNotMovedText = "홈 디렉토리 밖의 경로는 이동할 수 없습니다.";
// Moving an item of a Trash to the Trash would only rename it there and orphan its record.
inline constexpr const char* kInTrashText = "휴지통 안의 항목은 휴지통으로 옮길 수 없습니다.";
// A volume's shared .Trash holds every user's can; only a user's own can is ever emptied.
inline constexpr const char* kSharedTrashText = "여러 사용자의 휴지통을 담은 폴더는 삭제할 수 없습니다.";
inline constexpr const char* kOthersTrashText = "다른 사용자의 휴지통은 삭제할 수 없습니다.";

// A home folder the guard can compare against: an absolute path that neither spells nor resolves to
// "/", for which every path would be "inside the home folder".
bool usable_home(std::string_view home);

// Whether an item must be left alone for a mount: it is the root of a mount (judged against the
// folder that holds it) or the mount table names a mount point at or below its canonical path. The
// removal applies this right before acting; the lists apply it to leave such items out.
bool refused_for_mount(const platform::EntryStatus& item, const platform::EntryStatus& parent,
                       std::string_view canonical, const platform::MountTable& mounts);
// Also true when the mount table could not be read.
bool refused_for_mount(const platform::Place& place, const platform::MountTable& mounts);

// The protected areas as absolute paths: the home folder, unresolved, joined with each area in table
// order, then this system's own places of the same kinds of data (platform/protected_areas.h). An
// area that is a link protects its target as well. An area that is the home folder or holds it (a
// desktop folder configured as the home itself) is left out: it would protect the whole home, and
// what lies directly in it was never one of these areas. Shared with the cleanup scan, which never
// offers anything inside them.
std::vector<std::string> protected_paths(std::string_view home);

// The protected areas of one home folder together with the few folders inside them that the
// cleanup offers and that stay removable themselves (the home Trash inside the data folder). An area
// protects the folder it resolves to however it is spelled: a place is inside an area when its
// resolved path lies within the area's spelling (".." taken lexically as well as by the system), or
// when it or a folder above it is the area's folder by identity, which also sees through links on
// the way, moved folders and bind mounts.
class ProtectedAreas {
 public:
  explicit ProtectedAreas(std::string_view home);
  // 0, or the errno of an area whose place could not be looked up (other than one that does not
  // exist): then no place is known to lie outside every area.
  int error() const { return error_; }
  // The place lies in an area (the area itself included) and is not one of the removable folders.
  bool covers(const platform::Place& place) const;
  // The place holds an area: removing it would remove the area with it.
  bool holds(const platform::Place& place) const;

 private:
  std::vector<std::string> spelled_;
  std::vector<platform::Place> placed_;
  std::vector<platform::EntryStatus> removable_;
  int error_ = 0;
};

// An item the guard let through.
struct ApprovedItem {
  std::string canonical;  // absolute, no links, no "." or ".."
  dev_t device = 0;       // from the first lstat
  ino_t inode = 0;
  bool directory = false;
  bool trash_folder = false;        // one of the user's Trash cans: emptied, never moved or removed
  bool in_trash = false;            // in a Trash, anyone's: never moved to the Trash again
  std::string trash_record;         // for an item directly in a Trash can's files/: its record
  std::string home;                 // the home folder it was judged against
  const char* mount_text = "";      // the refusal for an item that is or holds a mount point
};

// The guard of one home folder: the home, the home Trash and (when first needed) the protected areas
// and the mount table are looked up once, then any number of paths are judged against them. A
// command makes one at its start, so its paths are judged against the home and the areas as they
// were then (an area moved meanwhile is still known by its identity), while each path is looked up
// when its turn comes; the lists make one per scan. Every
// lookup has three answers: yes, no, and "could not tell", which refuses with "경로 확인 실패: {}"
// and the system's error (the item's own status aside: any failure there is "경로를 찾을 수
// 없습니다."). The lists ask the same guard as the removal, so that nothing they offer is refused
// when it is removed.
class HomeGuard {
 public:
  explicit HomeGuard(std::string_view home);
  ~HomeGuard();
  HomeGuard(const HomeGuard&) = delete;
  HomeGuard& operator=(const HomeGuard&) = delete;

  // The test of trash_paths and delete_paths: the item if it may be removed, else the refusal text.
  Expected<ApprovedItem> approve_deletable(std::string_view path) const;
  // The test of trash_files: a single non-directory item inside the home folder.
  Expected<ApprovedItem> approve_home_file(std::string_view path) const;
  // The test of trash_xcode_paths: inside the home folder's Xcode folder or simulator caches.
  Expected<ApprovedItem> approve_xcode_item(std::string_view path) const;

  // What a list may offer for trash_paths and delete_paths: an item both approve and neither action
  // refuses (one inside a Trash, which the move refuses, or one that is or holds a mount point).
  bool offers(std::string_view path) const;

 private:
  class Home;
  Expected<ApprovedItem> judge_deletable(std::string_view path, platform::Place& place) const;
  // The frame of the two Trash-only tests: the item lies within one of `areas` (relative to the home
  // folder, "" for the home itself), else `outside_text`; `mount_text` is the act's refusal for a
  // mount.
  Expected<ApprovedItem> judge_moved(std::string_view path, std::initializer_list<std::string_view> areas,
                                     const char* outside_text, const char* mount_text, bool single_file) const;
  Expected<platform::TrashSpot> trash_spot(const platform::Place& place) const;
  const ProtectedAreas& areas() const;

  std::string home_;
  uid_t user_;  // whose Trash cans are one's own
  bool usable_ = false;
  std::unique_ptr<Home> home_folder_;
  std::optional<platform::Place> home_trash_;
  int trash_error_ = 0;
  mutable std::optional<ProtectedAreas> areas_;
  mutable std::optional<platform::MountTable> mounts_;
};

}  // namespace orvane
