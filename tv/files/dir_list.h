#pragma once
// The directory model behind the file dialog: which entries a directory
// shows for a mask, in which order, with what the information line needs.
// No drawing here.
//
// What is listed:
// - files whose name matches the mask (MatchesMask);
// - every sub-directory, whatever the mask;
// - the parent "..", except at the root of the file system;
// - never ".".
// Hidden entries (names starting with '.') are listed only when the mask
// starts with '.' too (".*" shows them all); "*" never matches a leading dot.
// A symbolic link shows what it points to; a dangling one shows as a file
// described by the link itself (opening it fails later, as it should).
//
// Order, as the classic file dialog has it: files by name, then
// directories by name, then "..". Names compare without regard to ASCII
// case, ties by byte value, so the order is total and stable.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct TDirEntry {
  std::string Name;      // the name's bytes as the system has them
  int64_t Size = 0;      // in bytes
  std::time_t Time = 0;  // last modification, seconds since the epoch
  bool IsDirectory = false;
};

struct TDirListing {
  std::vector<TDirEntry> Entries;
  // 0, or the system's error number when the directory could not be read
  // (it does not exist, is not a directory, access denied); Entries is
  // then empty.
  int Error = 0;
};

// Lists `dir` ("" is the current directory) for `mask`.
TDirListing ListDirectory(std::string_view dir, std::string_view mask);

// DOS-style wildcard match: '*' any run of bytes (dots included), '?' one
// byte; ASCII letters match without regard to case (DOS names had none).
// A mask ending in ".*" also matches names without a dot, so "*.*" matches
// every name and "README.*" matches "README". An empty mask matches all.
bool MatchesMask(std::string_view name, std::string_view mask);

// Broken-down local time of a modification time, for the information line.
struct TFileTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
// `time` in the local time zone.
TFileTime LocalFileTime(std::time_t time);

}  // namespace tv
