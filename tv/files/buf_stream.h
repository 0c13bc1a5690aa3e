#pragma once
// A buffered file stream in the classic style: opened by name and mode, with
// a status word instead of exceptions. Once the status is not stOk, every
// operation does nothing (GetPos and GetSize answer -1) until Reset clears it.
// Positions and sizes are 64-bit, so files of any size work.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tv {

// Open modes.
inline constexpr uint16_t stCreate    = 0x3C00;  // create, or empty an existing file; read and write
inline constexpr uint16_t stOpenRead  = 0x3D00;  // existing file, read only
inline constexpr uint16_t stOpenWrite = 0x3D01;  // existing file, write only
inline constexpr uint16_t stOpen      = 0x3D02;  // existing file, read and write

// Status codes (TBufStream::Status). ErrorInfo holds the system's error
// number (errno) with it, or 0 where there is none (a read past the end).
inline constexpr int stOk         = 0;
inline constexpr int stError      = -1;  // Seek to a negative position, Truncate failed
inline constexpr int stInitError  = -2;  // the file could not be opened
inline constexpr int stReadError  = -3;  // read past the end, or the system refused a read
inline constexpr int stWriteError = -4;  // the system refused a write
inline constexpr int stGetError   = -5;  // reading an object of a type never registered
inline constexpr int stPutError   = -6;  // writing an object of a type never registered

class TBufStream {
 public:
  // Opens `fileName` (a DOS-style name: "NUL" is the null device) in `mode`
  // with a buffer of `bufSize` bytes (0: unbuffered). A file that cannot be
  // opened in that mode gives stInitError with the system's error number:
  // stOpen on a file that may only be read fails with 13 (access denied).
  // An unknown mode gives stInitError with EINVAL.
  TBufStream(std::string_view fileName, uint16_t mode, size_t bufSize);
  // Flushes what is buffered and closes the file.
  ~TBufStream();
  TBufStream(const TBufStream&) = delete;
  TBufStream& operator=(const TBufStream&) = delete;

  // Reads `count` bytes at the position into `buf`. When fewer than `count`
  // bytes remain, the ones that remain are delivered into the start of
  // `buf`, the rest of `buf` is left untouched, the position moves to the
  // end and the status becomes stReadError (ErrorInfo 0). Returns the number
  // of bytes delivered, so a copy can pass on exactly what was read.
  size_t Read(void* buf, size_t count);
  // Writes `count` bytes at the position (buffered). A stream opened with
  // stOpenRead gives stWriteError with EBADF at once.
  void Write(const void* buf, size_t count);
  // Moves the position; a negative one gives stError (EINVAL). A position
  // past the end is allowed; a later write there leaves a hole of zeros.
  void Seek(int64_t pos);
  // The position; -1 while the status is not stOk.
  int64_t GetPos() const;
  // The file's size once what is buffered is written out; -1 while the
  // status is not stOk or when that writing fails.
  int64_t GetSize();
  // Cuts the file off at the position.
  void Truncate();
  // Writes what is buffered to the file.
  void Flush();
  // Clears the error state.
  void Reset();

  // stOk, or the st* error that stopped the stream: reads, writes, seeks
  // and flushes then do nothing until Reset. ErrorInfo: the system's error
  // number with it.
  int Status = stOk;
  int ErrorInfo = 0;

 private:
  void Error(int code, int info);
  bool FlushWrites();
  bool WriteThrough(const uint8_t* data, size_t count, int64_t at);
  void DropReadBuffer() { BufStart_ = Pos_; BufLen_ = 0; }

  int Fd_ = -1;
  bool CanRead_ = false, CanWrite_ = false;
  int64_t Pos_ = 0;
  // The buffer holds file bytes [BufStart_, BufStart_ + BufLen_). While
  // Dirty_ they are writes not yet on the file, and Pos_ is their end.
  std::vector<uint8_t> Buf_;
  int64_t BufStart_ = 0;
  size_t BufLen_ = 0;
  bool Dirty_ = false;
};

}  // namespace tv
