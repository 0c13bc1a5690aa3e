#pragma once
// A text file read and written by lines, in the classic runtime's manner:
// bound to a name with Assign, opened with Reset (read) or Rewrite (create or
// empty, write), and every operation leaves an I/O result (also returned):
//   0 success; the system's error number when an open fails (2 not found,
//   13 access denied, 21 a directory); 100 read error, 101 write error,
//   102 no name assigned, 103 file not open, 104 not open for input,
//   105 not open for output.
// Input lines end in LF or CR LF (the CR is dropped; a CR elsewhere is part
// of the line); a last line without a line end is a line too. Output lines
// end in LF. The name is DOS-style: "NUL" is the null device.
//
// Lines are not cut at 255 characters: a line of up to kMaxLineLength bytes
// comes back whole, so a line-by-line copy loses nothing. A longer line (a
// binary file, say) comes back in pieces of kMaxLineLength bytes, each piece
// read as a line of its own, so memory stays bounded and still no byte is
// lost.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

inline constexpr int ioOk             = 0;
inline constexpr int ioReadError      = 100;
inline constexpr int ioWriteError     = 101;
inline constexpr int ioNotAssigned    = 102;
inline constexpr int ioFileNotOpen    = 103;
inline constexpr int ioNotOpenInput   = 104;
inline constexpr int ioNotOpenOutput  = 105;

class TTextFile {
 public:
  static constexpr size_t kMaxLineLength = 64 * 1024;

  TTextFile() = default;
  ~TTextFile();  // closes the file, writing out what is buffered
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;

  // Binds the file to `name` (closing it first if it is open).
  void Assign(std::string_view name);
  // Opens the assigned file for reading / creates or empties it for
  // writing. An open file is closed first; if that close fails, its result
  // is returned and the file stays closed.
  int Reset();
  int Rewrite();
  // Reads the next line into `line` (without its line end). At the end of
  // the file, `line` is empty and the result 0.
  int ReadLine(std::string& line);
  // The line end the last ReadLine took from the file: "\n", "\r\n", or
  // "" for a last line without one and for a piece of a longer line. A copy
  // that writes each line with its own end gives back the input byte for
  // byte.
  std::string_view LineEnd() const { return LineEnd_; }
  // Writes `line` and LF, or `line` and `end`.
  int WriteLine(std::string_view line);
  int WriteLine(std::string_view line, std::string_view end);
  // True when an input file has no more bytes; also true (with the error
  // result) for a file that is not open for input, so a reading loop ends.
  bool Eof();
  // Closes the file; buffered output is written first (101 if that fails).
  int Close();

  int IOResult() const { return Result_; }
  bool IsOpen() const { return Fd_ >= 0; }

 private:
  enum class Mode { Closed, Input, Output };
  int Open(Mode mode, int flags);
  int Done(int result) { return Result_ = result; }
  // Makes at least `need` unread input bytes available; false at the end
  // or on a read error (ReadFailed_ tells which).
  bool Fill(size_t need);
  // Output: buffers `count` bytes; false when a write to the file failed.
  bool Put(const char* data, size_t count);
  bool FlushOutput();

  std::string Name_;
  bool Assigned_ = false;
  int Fd_ = -1;
  Mode Mode_ = Mode::Closed;
  int Result_ = ioOk;
  std::vector<char> Buf_;
  size_t Head_ = 0, Tail_ = 0;  // input: unread bytes; output: Tail_ is the fill
  bool ReadFailed_ = false;
  std::string_view LineEnd_;
};

}  // namespace tv
