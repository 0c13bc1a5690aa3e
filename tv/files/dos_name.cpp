/*
 * Decides whether a name stands for the null device and opens the resulting path without blocking.
 * OpenDosFile gets its path from HostFileName, which asks IsNullDeviceName; the reason for a
 * failure is left in errno.
 */
#include "tv/files/dos_name.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv {

bool IsNullDeviceName(std::string_view name) {
  const size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.size() != 3) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  return upper(last[0]) == 'N' && upper(last[1]) == 'U' && upper(last[2]) == 'L';
}

std::string HostFileName(std::string_view name) {
  return IsNullDeviceName(name) ? std::string(kNullDevicePath) : std::string(name);
}

int OpenDosFile(std::string_view name, int flags, unsigned mode) {
  if (name.find('\0') != std::string_view::npos) {
    errno = ENOENT;
    return -1;
  }
  const std::string path = HostFileName(name);
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode_t(mode));
  struct stat st;
  if (fd < 0) {
    // Opened for writing only, a FIFO without a reader refuses at once
    // (a socket does too, for good).
    if (errno == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) errno = EAGAIN;
    return -1;
  }
  // open(2) lets a directory be opened for reading, so the type is checked afterwards, on the
  // descriptor itself, which a rename cannot change.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno itself.
    errno = EISDIR;
    return -1;
  }
  return fd;
}

}  // namespace tv
