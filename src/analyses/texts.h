#pragma once
// The texts a disk analysis ends with when its worker cannot run to its end (the system's
// description follows the colon and blank).
namespace orvane {

inline constexpr const char* kStartScanInterrupted = "스캔 작업이 중단되었습니다: ";
inline constexpr const char* kOverviewInterrupted = "개요 스캔이 중단되었습니다: ";
inline constexpr const char* kTreemapInterrupted = "트리맵 생성이 중단되었습니다: ";
inline constexpr const char* kLargeFilesInterrupted = "대용량 파일 스캔이 중단되었습니다: ";
inline constexpr const char* kDuplicatesInterrupted = "중복 스캔이 중단되었습니다: ";

}  // namespace orvane
