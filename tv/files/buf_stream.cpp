#include "tv/files/buf_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tv/files/dos_name.h"

namespace tv {

namespace {

// open(2) flags for a classic open mode, or -1 for an unknown mode.
int OpenFlags(uint16_t mode) {
  switch (mode) {
    case stCreate:    return O_RDWR | O_CREAT | O_TRUNC;
    case stOpenRead:  return O_RDONLY;
    case stOpenWrite: return O_WRONLY;
    case stOpen:      return O_RDWR;
    default:          return -1;
  }
}

}  // namespace

TBufStream::TBufStream(std::string_view fileName, uint16_t mode, size_t bufSize) : Buf_(bufSize) {
  const int flags = OpenFlags(mode);
  if (flags < 0) {
    Error(stInitError, EINVAL);
    return;
  }
  Fd_ = OpenDosFile(fileName, flags);
  if (Fd_ < 0) {
    Error(stInitError, errno);
    return;
  }
  CanRead_ = (flags & O_ACCMODE) != O_WRONLY;
  CanWrite_ = (flags & O_ACCMODE) != O_RDONLY;
}

TBufStream::~TBufStream() {
  if (Fd_ < 0) return;
  // Bytes the caller wrote reach the file even when a later operation failed.
  FlushWrites();
  ::close(Fd_);
}

void TBufStream::Error(int code, int info) {
  Status = code;
  ErrorInfo = info;
}

size_t TBufStream::Read(void* buf, size_t count) {
  if (Status != stOk) return 0;
  if (!CanRead_) {
    Error(stReadError, EBADF);
    return 0;
  }
  if (!FlushWrites()) return 0;
  auto* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < count) {
    if (Pos_ >= BufStart_ && Pos_ < BufStart_ + int64_t(BufLen_)) {
      const size_t offset = size_t(Pos_ - BufStart_);
      const size_t take = std::min(BufLen_ - offset, count - done);
      std::memcpy(out + done, Buf_.data() + offset, take);
      done += take;
      Pos_ += int64_t(take);
      continue;
    }
    // A request at least as large as the buffer goes straight to the
    // caller's memory; the system writes only the bytes it has.
    const size_t want = count - done;
    const bool direct = want >= Buf_.size();
    const ssize_t got = direct ? ::pread(Fd_, out + done, want, Pos_)
                               : ::pread(Fd_, Buf_.data(), Buf_.size(), Pos_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Error(stReadError, errno);
      return done;
    }
    if (got == 0) {
      Error(stReadError, 0);
      return done;
    }
    if (direct) {
      done += size_t(got);
      Pos_ += got;
    } else {
      BufStart_ = Pos_;
      BufLen_ = size_t(got);
    }
  }
  return done;
}

void TBufStream::Write(const void* buf, size_t count) {
  if (Status != stOk || count == 0) return;
  if (!CanWrite_) {
    Error(stWriteError, EBADF);
    return;
  }
  if (!Dirty_) DropReadBuffer();  // the cached bytes may be overwritten now
  if (BufLen_ + count > Buf_.size()) {
    if (!FlushWrites()) return;
    DropReadBuffer();
  }
  const auto* in = static_cast<const uint8_t*>(buf);
  if (count >= Buf_.size()) {
    if (WriteThrough(in, count, Pos_)) Pos_ += int64_t(count);
    return;
  }
  std::memcpy(Buf_.data() + BufLen_, in, count);
  BufLen_ += count;
  Pos_ += int64_t(count);
  Dirty_ = true;
}

bool TBufStream::WriteThrough(const uint8_t* data, size_t count, int64_t at) {
  while (count > 0) {
    const ssize_t put = ::pwrite(Fd_, data, count, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      Error(stWriteError, put < 0 ? errno : ENOSPC);
      return false;
    }
    data += put;
    count -= size_t(put);
    at += put;
  }
  return true;
}

// Puts buffered writes on the file; the buffer then stays valid as a cache
// of those bytes. Works whatever the status, so no written byte is dropped
// by an unrelated error; a failed write drops the buffer.
bool TBufStream::FlushWrites() {
  if (!Dirty_) return true;
  Dirty_ = false;
  if (WriteThrough(Buf_.data(), BufLen_, BufStart_)) return true;
  DropReadBuffer();
  return false;
}

void TBufStream::Seek(int64_t pos) {
  if (Status != stOk) return;
  if (pos < 0) {
    Error(stError, EINVAL);
    return;
  }
  if (!FlushWrites()) return;
  Pos_ = pos;
}

int64_t TBufStream::GetPos() const { return Status == stOk ? Pos_ : -1; }

int64_t TBufStream::GetSize() {
  if (Status != stOk || !FlushWrites()) return -1;
  struct stat st;
  if (::fstat(Fd_, &st) != 0) {
    Error(stError, errno);
    return -1;
  }
  return int64_t(st.st_size);
}

void TBufStream::Truncate() {
  if (Status != stOk || !FlushWrites()) return;
  DropReadBuffer();
  if (::ftruncate(Fd_, Pos_) != 0) Error(stError, errno);
}

void TBufStream::Flush() {
  if (Status == stOk) FlushWrites();
}

void TBufStream::Reset() {
  Status = stOk;
  ErrorInfo = 0;
}

}  // namespace tv
