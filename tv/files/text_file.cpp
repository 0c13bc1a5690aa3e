#include "tv/files/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "tv/files/dos_name.h"

namespace tv {

namespace {

constexpr size_t kBufferSize = 4096;

// Writes all of `data`; false when the system refuses.
bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, data, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    count -= size_t(put);
  }
  return true;
}

}  // namespace

TTextFile::~TTextFile() {
  if (IsOpen()) Close();
}

void TTextFile::Assign(std::string_view name) {
  if (IsOpen()) Close();
  Name_ = std::string(name);
  Assigned_ = true;
}

int TTextFile::Open(Mode mode, int flags) {
  if (IsOpen() && Close() != ioOk) return Result_;
  if (!Assigned_) return Done(ioNotAssigned);
  Fd_ = OpenDosFile(Name_, flags);
  if (Fd_ < 0) return Done(errno);
  Mode_ = mode;
  Buf_.resize(kBufferSize);
  Head_ = Tail_ = 0;
  return Done(ioOk);
}

int TTextFile::Reset() { return Open(Mode::Input, O_RDONLY); }

int TTextFile::Rewrite() { return Open(Mode::Output, O_WRONLY | O_CREAT | O_TRUNC); }

bool TTextFile::Fill(size_t need) {
  while (Tail_ - Head_ < need) {
    if (Head_ > 0) {
      std::memmove(Buf_.data(), Buf_.data() + Head_, Tail_ - Head_);
      Tail_ -= Head_;
      Head_ = 0;
    }
    const ssize_t got = ::read(Fd_, Buf_.data() + Tail_, Buf_.size() - Tail_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ReadFailed_ = true;
    if (got <= 0) return false;
    Tail_ += size_t(got);
  }
  return true;
}

int TTextFile::ReadLine(std::string& line) {
  line.clear();
  LineEnd_ = {};
  if (Mode_ == Mode::Closed) return Done(ioFileNotOpen);
  if (Mode_ != Mode::Input) return Done(ioNotOpenInput);
  ReadFailed_ = false;
  while (line.size() < kMaxLineLength) {
    if (!Fill(1)) return Done(ReadFailed_ ? ioReadError : ioOk);
    const char* begin = Buf_.data() + Head_;
    const size_t room = kMaxLineLength - line.size();
    // One byte more than there is room for: an LF right after a full line.
    const size_t scan = std::min(Tail_ - Head_, room + 1);
    if (const void* lf = std::memchr(begin, '\n', scan)) {
      const auto* end = static_cast<const char*>(lf);
      line.append(begin, end);
      Head_ += size_t(end - begin) + 1;
      LineEnd_ = "\n";
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        LineEnd_ = "\r\n";
      }
      return Done(ioOk);
    }
    const size_t take = std::min(scan, room);
    line.append(begin, take);
    Head_ += take;
  }
  // A full piece: a line end that follows at once still belongs to it.
  if (Fill(1) && Buf_[Head_] == '\n') {
    ++Head_;
    LineEnd_ = "\n";
    if (line.back() == '\r') {
      line.pop_back();
      LineEnd_ = "\r\n";
    }
  } else if (Fill(2) && Buf_[Head_] == '\r' && Buf_[Head_ + 1] == '\n') {
    Head_ += 2;
    LineEnd_ = "\r\n";
  }
  return Done(ReadFailed_ ? ioReadError : ioOk);
}

bool TTextFile::Eof() {
  if (Mode_ == Mode::Closed) {
    Done(ioFileNotOpen);
    return true;
  }
  if (Mode_ != Mode::Input) {
    Done(ioNotOpenInput);
    return true;
  }
  ReadFailed_ = false;
  const bool more = Fill(1);
  Done(ReadFailed_ ? ioReadError : ioOk);
  return !more;
}

bool TTextFile::Put(const char* data, size_t count) {
  if (count == 0) return true;  // an empty view may carry no pointer at all
  if (Tail_ + count > Buf_.size() && !FlushOutput()) return false;
  if (count >= Buf_.size()) return WriteAll(Fd_, data, count);
  std::memcpy(Buf_.data() + Tail_, data, count);
  Tail_ += count;
  return true;
}

bool TTextFile::FlushOutput() {
  const size_t count = Tail_;
  Tail_ = 0;  // a failed write drops the buffer, reported as 101
  return WriteAll(Fd_, Buf_.data(), count);
}

int TTextFile::WriteLine(std::string_view line) { return WriteLine(line, "\n"); }

int TTextFile::WriteLine(std::string_view line, std::string_view end) {
  if (Mode_ == Mode::Closed) return Done(ioFileNotOpen);
  if (Mode_ != Mode::Output) return Done(ioNotOpenOutput);
  const bool ok = Put(line.data(), line.size()) && Put(end.data(), end.size());
  return Done(ok ? ioOk : ioWriteError);
}

int TTextFile::Close() {
  if (Mode_ == Mode::Closed) return Done(ioFileNotOpen);
  bool ok = Mode_ != Mode::Output || FlushOutput();
  // A failed close can be the first news of a lost write (NFS, quotas).
  if (::close(Fd_) != 0 && Mode_ == Mode::Output) ok = false;
  Fd_ = -1;
  Mode_ = Mode::Closed;
  Head_ = Tail_ = 0;
  return Done(ok ? ioOk : ioWriteError);
}

}  // namespace tv
