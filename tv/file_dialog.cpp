/*
 * Lets the user browse directories and settle on a file name, with the name line as the one text
 * that counts. List events copy the focused entry into that line, and Accept reads only the line,
 * whichever control started the action. HandleEvent asks to end the modal run with cmFileOpen;
 * Valid passes that command to Accept, which approves the file, or refuses and perhaps shows
 * another directory. Directory and Mask say what is listed, so ReadDirectory must follow a change
 * to either.
 */
#include "tv/file_dialog.h"

#include "tv/button.h"
#include "tv/files/dir_list.h"
#include "tv/file_list.h"
#include "tv/files/file_path.h"
#include "tv/history.h"
#include "tv/input_line.h"
#include "tv/platform/keys.h"
#include "tv/label.h"
#include "tv/msg_box.h"
#include "tv/scroll_bar.h"

namespace tv {

namespace {
constexpr std::string_view kAllFiles = "*.*";

// True when the system would refuse `full` as a name: PATH_MAX bytes or
// more (PATH_MAX counts the terminating zero), or a component longer than
// NAME_MAX.
bool NameTooLong(std::string_view full) {
  if (full.size() >= size_t(PATH_MAX)) return true;
  size_t start = 0;
  while (start < full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string_view::npos) end = full.size();
    // Lengths are in bytes, without the slashes: where NAME_MAX is 255, a component of 255 bytes
    // passes and one of 256 is refused.
    if (end - start > size_t(NAME_MAX)) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

TFileDialog::TFileDialog(std::string_view wildCard, std::string_view title, std::string_view prompt,
                         uint16_t options, uint8_t historyId)
    : TDialog(TRect(15, 1, 64, 20), title) {
  Options |= ofCentered;
  NameLine = new TInputLine(TRect(3, 3, 31, 4), kMaxFileNameLength);
  Insert(NameLine);
  Insert(new TLabel(TRect(2, 2, 3 + CStrLen(prompt), 3), prompt, NameLine));
  Insert(new THistory(TRect(31, 3, 34, 4), NameLine, historyId));
  auto* bar = new TScrollBar(TRect(3, 14, 34, 15));
  Insert(bar);
  FileList = new TFileList(TRect(3, 6, 34, 14), bar);
  Insert(FileList);
  Insert(new TLabel(TRect(2, 5, 8, 6), "~F~iles", FileList));

  int y = 3;
  auto button = [&](std::string_view text, uint16_t command, uint8_t flags) {
    Insert(new TButton(TRect(35, y, 46, y + 2), text, command, flags));
    y += 3;
  };
  if (options & fdOpenButton) button("~O~pen", cmFileOpen, bfDefault);
  // At most one button is the default: with both options, Open at row 3 has it, OK at row 6 is
  // normal and Cancel lands at row 9.
  if (options & fdOKButton) button("O~K~", cmFileOpen, (options & fdOpenButton) ? bfNormal : bfDefault);
  button("Cancel", cmCancel, bfNormal);

  InfoPane = new TFileInfoPane(TRect(1, 16, 48, 18));
  InfoPane->List = FileList;
  Insert(InfoPane);

  // Directory, mask and first text from the caller's text.
  TSplitName split = SplitFileName(wildCard);
  Directory = ExpandPath(split.Dir.empty() ? std::string_view(".") : std::string_view(split.Dir));
  if (!IsDirectoryName(Directory)) Directory = ExpandPath(".");
  Mask = split.Name.empty() ? std::string(kAllFiles) : split.Name;
  // The name line has to be current before ReadDirectory: filling the list can broadcast
  // cmFileFocused, which would otherwise replace the caller's text with an entry's name.
  NameLine->Select();
  NameLine->SetText(wildCard);
  ReadDirectory();
}

void TFileDialog::ReadDirectory() {
  TDirListing listing = ListDirectory(Directory, Mask);
  // An unreadable directory still offers the way back up.
  if (listing.Error != 0 && Directory != "/") listing.Entries.push_back(TDirEntry{"..", 0, 0, true});
  InfoPane->Path = Directory;
  if (InfoPane->Path.back() != '/') InfoPane->Path += '/';
  InfoPane->Path += Mask;
  FileList->NewList(std::move(listing.Entries));
  InfoPane->DrawView();
}

void TFileDialog::ChangeDirectory(std::string_view dir) {
  Directory = ExpandPath(dir);
  ReadDirectory();
  // Set last, since refilling the list while it has the focus can put an entry's name into the
  // line.
  NameLine->SetText(Mask);
}

std::string_view TFileDialog::Typed() const {
  std::string_view t = NameLine->Data;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // This is a view into NameLine->Data, good only until the line's text changes; finish with it or
  // copy it before any SetText.
  return t;
}

std::string TFileDialog::FileName() const { return FullName(Directory, Typed()); }

// The name line shows the focused entry: a directory as "name/" and the
// mask, ready to be opened.
void TFileDialog::TakeFocusedName() {
  const TDirEntry* e = FileList->FocusedEntry();
  if (e == nullptr) return;
  NameLine->SetText(e->IsDirectory ? e->Name + "/" + Mask : e->Name);
}

bool TFileDialog::Accept() {
  std::string_view text = Typed();
  if (text.empty()) {
    ReadDirectory();
    return false;
  }
  // A text that filled the line may have lost keys past its end.
  if (NameLine->Data.size() >= size_t(kMaxFileNameLength) || NameTooLong(FullName(Directory, text))) {
    MessageBox("\x03Name too long", mfError | mfOKButton);
    return false;
  }
  if (HasWildcards(text)) {
    TSplitName split = SplitFileName(text);
    std::string dir = split.Dir.empty() ? Directory : FullName(Directory, split.Dir);
    if (HasWildcards(split.Dir) || !IsDirectoryName(dir)) {
      MessageBox("\x03Invalid drive or directory", mfError | mfOKButton);
      return false;
    }
    Mask = split.Name.empty() ? std::string(kAllFiles) : split.Name;
    ChangeDirectory(dir);
    return false;
  }
  std::string full = FileName();
  if (IsDirectoryName(full)) {
    ChangeDirectory(full);
    return false;
  }
  if (!IsDirectoryName(SplitFileName(full).Dir)) {
    MessageBox("\x03Invalid file name", mfError | mfOKButton);
    return false;
  }
  return true;
}

bool TFileDialog::Valid(uint16_t command) {
  if (command == cmFileOpen) return Accept();
  return TDialog::Valid(command);
}

void TFileDialog::HandleEvent(TEvent& event) {
  TDialog::HandleEvent(event);
  if (event.What == evCommand && event.Message.Command == cmFileOpen) {
    EndModal(cmFileOpen);
    ClearEvent(event);
  } else if (event.What == evBroadcast) {
    switch (event.Message.Command) {
      case cmFileFocused:
        InfoPane->DrawView();
        // While the name line is current, a change in the list must not overwrite what is being
        // typed.
        if (Current != NameLine) TakeFocusedName();
        break;
      case cmReceivedFocus:
        if (event.Message.InfoPtr == FileList) TakeFocusedName();
        break;
      case cmListItemSelected:
        if (event.Message.InfoPtr == FileList) {
          // Has to come before EndModal, because Accept judges the name line and not the list.
          TakeFocusedName();
          EndModal(cmFileOpen);
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  }
}

// rec must point to a constructed std::string: it is assigned to, not filled as raw bytes.
void TFileDialog::GetData(void* rec) { *static_cast<std::string*>(rec) = FileName(); }

void TFileDialog::SetData(const void* rec) { NameLine->SetText(*static_cast<const std::string*>(rec)); }

}  // namespace tv
