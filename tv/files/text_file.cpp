#include "tv/files/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tv/files/dos_name.h"

namespace tv {

namespace {

constexpr size_t kBufferSize = 4096;

// One write(2). A pipe or FIFO whose reader has gone answers EPIPE and
// raises SIGPIPE, which would end the program: for any file but a regular
// one the signal is held during the write, and one the write raised is
// taken back.
ssize_t WriteSome(int fd, const char* data, size_t count, bool regular) {
  if (regular) return ::write(fd, data, count);
  sigset_t pipe, old, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  sigpending(&pending);
  const bool waiting = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t put = ::write(fd, data, count);
  const int error = errno;
  if (put < 0 && error == EPIPE && !waiting) {
    const timespec now{};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return put;
}

// True when a read would not wait: bytes, an end or an error are there. A
// FIFO whose writer has not come yet is not readable (a read would answer
// 0, as at its end).
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

}  // namespace

TTextFile::~TTextFile() {
  if (IsOpen()) CloseNow();
}

void TTextFile::Assign(std::string_view name) {
  if (IsOpen()) CloseNow();
  Name_ = std::string(name);
  Assigned_ = true;
}

int TTextFile::Open(TMode mode, int flags) {
  if (IsOpen() && Close() != ioOk) return Result_;
  if (!Assigned_) return Done(ioNotAssigned);
  Fd_ = OpenDosFile(Name_, flags);
  if (Fd_ < 0) return Done(errno);
  struct stat st;
  Regular_ = ::fstat(Fd_, &st) == 0 && S_ISREG(st.st_mode);
  Mode_ = mode;
  Buf_.assign(kBufferSize, 0);
  Head_ = Tail_ = 0;
  Partial_.clear();
  return Done(ioOk);
}

int TTextFile::Reset() { return Open(TMode::Input, O_RDONLY); }

int TTextFile::Rewrite() { return Open(TMode::Output, O_WRONLY | O_CREAT | O_TRUNC); }

bool TTextFile::Fill(size_t need) {
  while (Tail_ - Head_ < need) {
    if (Head_ > 0) {
      std::memmove(Buf_.data(), Buf_.data() + Head_, Tail_ - Head_);
      Tail_ -= Head_;
      Head_ = 0;
    }
    if (!Regular_ && !Readable(Fd_)) {
      NotReady_ = true;
      return false;
    }
    const ssize_t got = ::read(Fd_, Buf_.data() + Tail_, Buf_.size() - Tail_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      NotReady_ = true;
      return false;
    }
    if (got < 0) ReadFailed_ = true;
    if (got <= 0) return false;
    Tail_ += size_t(got);
  }
  return true;
}

int TTextFile::LineDone(std::string& line, int result) {
  line.swap(Partial_);
  Partial_.clear();
  return Done(result);
}

int TTextFile::ReadLine(std::string& line) {
  line.clear();
  LineEnd_ = {};
  if (Mode_ == TMode::Closed) return Done(ioFileNotOpen);
  if (Mode_ != TMode::Input) return Done(ioNotOpenInput);
  ReadFailed_ = NotReady_ = false;
  std::string& part = Partial_;  // a line begun before a "not ready" goes on
  while (part.size() < kMaxLineLength) {
    if (!Fill(1)) return NotReady_ ? Done(ioNotReady) : LineDone(line, ReadFailed_ ? ioReadError : ioOk);
    const char* begin = Buf_.data() + Head_;
    const size_t room = kMaxLineLength - part.size();
    // One byte more than there is room for: an LF right after a full line.
    const size_t scan = std::min(Tail_ - Head_, room + 1);
    if (const void* lf = std::memchr(begin, '\n', scan)) {
      const auto* end = static_cast<const char*>(lf);
      part.append(begin, end);
      Head_ += size_t(end - begin) + 1;
      LineEnd_ = "\n";
      if (!part.empty() && part.back() == '\r') {
        part.pop_back();
        LineEnd_ = "\r\n";
      }
      return LineDone(line, ioOk);
    }
    const size_t take = std::min(scan, room);
    part.append(begin, take);
    Head_ += take;
  }
  // A full piece: a line end that follows at once still belongs to it.
  Fill(2);
  const size_t ahead = Tail_ - Head_;
  // Whether a line end follows is not known yet.
  if (NotReady_ && (ahead == 0 || (ahead == 1 && Buf_[Head_] == '\r'))) return Done(ioNotReady);
  if (ahead >= 1 && Buf_[Head_] == '\n') {
    ++Head_;
    LineEnd_ = "\n";
    if (part.back() == '\r') {
      part.pop_back();
      LineEnd_ = "\r\n";
    }
  } else if (ahead >= 2 && Buf_[Head_] == '\r' && Buf_[Head_ + 1] == '\n') {
    Head_ += 2;
    LineEnd_ = "\r\n";
  }
  return LineDone(line, ReadFailed_ ? ioReadError : ioOk);
}

bool TTextFile::Eof() {
  if (Mode_ == TMode::Closed) {
    Done(ioFileNotOpen);
    return true;
  }
  if (Mode_ != TMode::Input) {
    Done(ioNotOpenInput);
    return true;
  }
  // A line begun is not at the end: its rest may be the end itself.
  if (!Partial_.empty()) {
    Done(ioOk);
    return false;
  }
  ReadFailed_ = NotReady_ = false;
  const bool more = Fill(1);
  Done(ReadFailed_ ? ioReadError : ioOk);
  return !more && !NotReady_;
}

bool TTextFile::FlushOutput() {
  size_t done = 0;
  while (done < Tail_) {
    const ssize_t put = WriteSome(Fd_, Buf_.data() + done, Tail_ - done, Regular_);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (put <= 0) {
      Tail_ = 0;  // a failed write drops the buffer, reported as 101
      return false;
    }
    done += size_t(put);
  }
  std::memmove(Buf_.data(), Buf_.data() + done, Tail_ - done);
  Tail_ -= done;
  return true;
}

int TTextFile::WriteLine(std::string_view line) { return WriteLine(line, "\n"); }

int TTextFile::WriteLine(std::string_view line, std::string_view end) {
  if (Mode_ == TMode::Closed) return Done(ioFileNotOpen);
  if (Mode_ != TMode::Output) return Done(ioNotOpenOutput);
  // A full buffer that the file does not take yet: the line waits.
  if (Tail_ >= kBufferSize && !FlushOutput()) return Done(ioWriteError);
  if (Tail_ >= kBufferSize) return Done(ioNotReady);
  const size_t count = line.size() + end.size();
  if (Buf_.size() < Tail_ + count) Buf_.resize(Tail_ + count);
  // An empty view may carry no pointer at all.
  if (!line.empty()) std::memcpy(Buf_.data() + Tail_, line.data(), line.size());
  if (!end.empty()) std::memcpy(Buf_.data() + Tail_ + line.size(), end.data(), end.size());
  Tail_ += count;
  // The line is taken: what the file does not take yet stays buffered.
  if (Tail_ >= kBufferSize && !FlushOutput()) return Done(ioWriteError);
  return Done(ioOk);
}

int TTextFile::Close() { return Finish(true); }

int TTextFile::CloseNow() { return Finish(false); }

int TTextFile::Finish(bool wait) {
  if (Mode_ == TMode::Closed) return Done(ioFileNotOpen);
  const bool output = Mode_ == TMode::Output;
  bool ok = !output || FlushOutput();
  if (output && ok && Tail_ > 0) {
    if (wait) return Done(ioNotReady);
    ok = false;  // dropped
  }
  // A failed close can be the first news of a lost write (NFS, quotas).
  if (::close(Fd_) != 0 && output) ok = false;
  Fd_ = -1;
  Mode_ = TMode::Closed;
  Head_ = Tail_ = 0;
  Partial_.clear();
  Buf_.clear();
  Buf_.shrink_to_fit();
  return Done(ok ? ioOk : ioWriteError);
}

}  // namespace tv
