#pragma once
// TFileDialog: asks for a file name. It shows a name line (with the
// caller's prompt as its label, and a history list), the files of the
// current directory that match the mask with its sub-directories and its
// parent, an information line on the focused entry, an Open (or OK) button
// and Cancel.
//
// The caller's text gives the starting directory (its part up to the last
// '/', when that is a directory), the mask (the rest; "*.*" when empty) and
// the name line's first text. Moving the focus in the list puts the focused
// entry's name into the name line ("name/" and the mask for a directory).
// Open, Enter, or a double click / Enter in the list then act on the name
// line's text:
// - a mask ("*.txt", "sub/*.c"): the list shows that directory and mask;
// - a directory ("sub", "..", "/tmp"): the list shows it with the mask;
// - anything else is the chosen file: the dialog closes with cmFileOpen and
//   its data is the full name. The file need not exist (an output file is
//   made later), but its directory must: otherwise a message box says so
//   and the dialog stays open. A name longer than the system allows is
//   refused the same way.
// A directory that cannot be read lists nothing but its parent, so the way
// back is always there. Cancel closes the dialog without a name.
//
// Data record: a std::string; SetData puts it into the name line, GetData
// gives the full name of what the name line holds.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "tv/dialog.h"

namespace tv {

class TInputLine;
class TFileList;
class TFileInfoPane;

// The command of the Open and OK buttons (and the dialog's closing command
// when a file was chosen).
inline constexpr uint16_t cmFileOpen = 800;

// Dialog options.
inline constexpr uint16_t fdOKButton   = 0x0001;
inline constexpr uint16_t fdOpenButton = 0x0002;

// The longest text the name line takes: the system's limit for a whole
// path, with its terminating zero byte. A name that reaches it, or a full
// name of PATH_MAX bytes or more, or one with a component longer than
// NAME_MAX, is refused ("Name too long"): the line never cuts a name short
// unnoticed, so no other file is opened in its place.
inline constexpr int kMaxFileNameLength = PATH_MAX;

class TFileDialog : public TDialog {
 public:
  TFileDialog(std::string_view wildCard, std::string_view title, std::string_view prompt,
              uint16_t options, uint8_t historyId);

  void HandleEvent(TEvent& event) override;
  bool Valid(uint16_t command) override;
  size_t DataSize() override { return sizeof(std::string); }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;

  // The full name of the name line's text in the current directory.
  std::string FileName() const;
  // Shows `dir` (made absolute) with the current mask.
  void ChangeDirectory(std::string_view dir);

  TInputLine* NameLine = nullptr;
  TFileList* FileList = nullptr;
  TFileInfoPane* InfoPane = nullptr;
  std::string Directory;  // absolute, no trailing '/' but for the root
  std::string Mask;

 private:
  void ReadDirectory();
  // Acts on the name line's text; true when it names the file to return.
  bool Accept();
  // The name line's text without blanks around it.
  std::string_view Typed() const;
  void TakeFocusedName();
};

}  // namespace tv
