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
//
// Nothing waits. A FIFO, terminal or other device is opened and used
// without blocking: when it has nothing to read yet (a FIFO whose writer
// has not come), takes no more output for now, or is a FIFO opened for
// writing that has no reader yet, the operation does nothing and answers
// ioNotReady; made again later it goes on where it stood (a line read in
// part is kept). Output that waits is held in the buffer, at most one line
// beyond its size.
#include <cerrno>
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
// Not ready: try again later (the system's own number for it).
inline constexpr int ioNotReady       = EAGAIN;

class TTextFile {
 public:
  static constexpr size_t kMaxLineLength = 64 * 1024;

  TTextFile() = default;
  ~TTextFile();  // closes the file (CloseNow)
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;

  // Binds the file to `name` (closing it first, with CloseNow, if it is
  // open).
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
  // False while the file is not ready: its end is not known yet.
  bool Eof();
  // Closes the file; buffered output is written first (101 if that fails).
  // Output the file does not take yet: ioNotReady, and the file stays open.
  int Close();
  // Closes the file at once: output the file does not take now is dropped
  // (101 then).
  int CloseNow();

  // The result of the last operation.
  int IOResult() const { return Result_; }
  bool IsOpen() const { return Fd_ >= 0; }

 private:
  enum class TMode { Closed, Input, Output };
  int Open(TMode mode, int flags);
  int Done(int result) { return Result_ = result; }
  // Makes at least `need` unread input bytes available; false at the end,
  // on a read error or while the file is not ready (ReadFailed_ and
  // NotReady_ tell which).
  bool Fill(size_t need);
  // The line read so far becomes `line`, with `result`.
  int LineDone(std::string& line, int result);
  // Output: writes the buffer out as far as the file takes it now; false
  // when a write to the file failed (the buffer is dropped).
  bool FlushOutput();
  int Finish(bool wait);

  std::string Name_;
  bool Assigned_ = false;
  int Fd_ = -1;
  TMode Mode_ = TMode::Closed;
  int Result_ = ioOk;
  std::vector<char> Buf_;
  size_t Head_ = 0, Tail_ = 0;  // input: unread bytes; output: Tail_ is the fill
  bool ReadFailed_ = false, NotReady_ = false;
  bool Regular_ = true;   // a regular file: never waits
  std::string Partial_;   // the line read so far, kept while not ready
  std::string_view LineEnd_;
};

}  // namespace tv
