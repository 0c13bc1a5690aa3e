#pragma once
// DOS-style file names on the host. Names are bytes and pass through
// untranslated, with one exception: a name whose last component is "NUL"
// (in any case) is the null device and opens /dev/null, so that a copy whose
// output is left at "NUL" writes nothing to disk.
//
// Only the exact component "NUL" is the device. "NUL.TXT" and the like are
// ordinary files here: DOS treated them as the device too, but on this host
// such names are real files a user may pick, and shadowing them would lose
// their data silently. Only '/' separates components; a backslash is an
// ordinary byte of a host file name.
#include <string>
#include <string_view>

namespace tv {

inline constexpr std::string_view kNullDevicePath = "/dev/null";

// True when the last component of `name` is NUL in any case.
bool IsNullDeviceName(std::string_view name);

// The host path that `name` stands for.
std::string HostFileName(std::string_view name);

// Opens `name` with open(2) `flags` and `mode` for a created file, without
// ever waiting: O_NONBLOCK is added (and stays on the descriptor, so that a
// FIFO or terminal is read and written without waiting too), with O_NOCTTY
// (a terminal never becomes the program's own) and O_CLOEXEC. Returns the
// descriptor, or -1 with errno set: ENOENT for a name with an embedded zero
// byte (it could only open a different file), EISDIR for a directory (a
// directory is never a file to read or write), EAGAIN for a FIFO opened for
// writing only while it has no reader (try again later).
int OpenDosFile(std::string_view name, int flags, unsigned mode = 0666);

}  // namespace tv
