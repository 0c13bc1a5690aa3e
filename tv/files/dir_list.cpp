/*
 * Turns one directory into a sorted list of entries. ListDirectory reads names from an open
 * directory stream, drops what the mask and the dot rule exclude, and describes the rest through
 * stat calls made relative to that stream's own descriptor. EntryFrom builds each entry, and the
 * final sort takes both grouping and name order from ListedBefore.
 */
#include "tv/files/dir_list.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace tv {

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Glob match with '*' and '?', backtracking to the last '*' only: linear in
// practice, at worst name length times mask length.
bool GlobMatch(std::string_view name, std::string_view mask) {
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  // Name "a.b.c" against "*.c": the star first takes "a", '.' matches but 'b' is not 'c', so the
  // star's run grows to "a.b" and the rest fits.
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// Files, then directories, then ".."; by name within each group.
int Group(const TDirEntry& e) { return !e.IsDirectory ? 0 : e.Name != ".." ? 1 : 2; }

// Without regard to ASCII case first, then by byte value.
int CompareNames(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // Unsigned, since char may be signed: a UTF-8 byte such as 0xC3 then sorts after the ASCII
    // letters.
    const auto x = uint8_t(FoldCase(a[i])), y = uint8_t(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

bool ListedBefore(const TDirEntry& a, const TDirEntry& b) {
  if (Group(a) != Group(b)) return Group(a) < Group(b);
  return CompareNames(a.Name, b.Name) < 0;
}

TDirEntry EntryFrom(std::string name, const struct stat& st) {
  TDirEntry e;
  e.Name = std::move(name);
  e.IsDirectory = S_ISDIR(st.st_mode);
  e.Size = e.IsDirectory ? 0 : int64_t(st.st_size);
  e.Time = st.st_mtime;
  return e;
}

// Lets unique_ptr close the stream on every return path. closedir also closes the descriptor that
// dirfd gave, so that one must not be closed separately.
struct TDirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask.empty() || GlobMatch(name, mask)) return true;
  // Second try for a name without a dot: "README.*" loses its last two bytes, and "README" then
  // matches what is left.
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos &&
         GlobMatch(name, mask.substr(0, mask.size() - 2));
}

TDirListing ListDirectory(std::string_view dir, std::string_view mask) {
  TDirListing listing;
  const std::string path = dir.empty() ? std::string(".") : std::string(dir);
  if (path.find('\0') != std::string::npos) {
    listing.Error = ENOENT;
    return listing;
  }
  std::unique_ptr<DIR, TDirCloser> handle(::opendir(path.c_str()));
  if (!handle) {
    listing.Error = errno;
    return listing;
  }
  const int fd = ::dirfd(handle.get());
  const bool showHidden = !mask.empty() && mask[0] == '.';
  std::vector<TDirEntry>& entries = listing.Entries;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be zero before each call.
    errno = 0;
    const dirent* d = ::readdir(handle.get());
    if (d == nullptr) {
      if (errno != 0) {
        listing.Entries.clear();
        listing.Error = errno;
        return listing;
      }
      break;
    }
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && !showHidden) continue;
    // A plain file the mask rules out needs no stat: most of a big directory.
    if (d->d_type == DT_REG && !MatchesMask(name, mask)) continue;
    struct stat st;
    if (::fstatat(fd, d->d_name, &st, 0) != 0 &&
        ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone since readdir saw it
    }
    if (!S_ISDIR(st.st_mode) && !MatchesMask(name, mask)) continue;
    entries.push_back(EntryFrom(std::string(name), st));
  }
  // The parent, unless this is the root (where ".." is the directory itself).
  struct stat self, parent;
  // Inode numbers are unique only within one device, so both numbers are compared. If either call
  // fails, ".." is left out and no error is set.
  if (::fstat(fd, &self) == 0 && ::fstatat(fd, "..", &parent, 0) == 0 &&
      (self.st_dev != parent.st_dev || self.st_ino != parent.st_ino)) {
    entries.push_back(EntryFrom("..", parent));
  }
  std::sort(entries.begin(), entries.end(), ListedBefore);
  return listing;
}

TFileTime LocalFileTime(std::time_t time) {
  std::tm tm{};
  ::localtime_r(&time, &tm);
  // tm counts years from 1900 and months from 0: tm_mon 11 becomes 12.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace tv
