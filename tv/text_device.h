#pragma once
// Text output into views. A TTextDevice is a scroller that takes text; a
// TOutputChannel is the writing end that code holds, in the manner of a text
// file: bound to a device with Assign, opened with Rewrite, written by lines,
// each operation leaving an I/O result (the numbers of text_file.h):
//   0 success; 101 write error (the device refused the text, or it was
//   destroyed while the channel was bound); 102 no device bound; 103 the
//   channel is not open.
// After an error the channel is closed; the caller binds and opens it afresh
// (Assign + Rewrite) and carries on. A destroyed device unbinds its channels,
// so no channel ever writes into a view that is gone.
#include <string_view>
#include <vector>

#include "tv/scroller.h"

namespace tv {

class TOutputChannel;

class TTextDevice : public TScroller {
 public:
  using TScroller::TScroller;
  ~TTextDevice() override;
  // Takes text ('\n' ends a line), followed by a line end when endLine;
  // false when it cannot.
  virtual bool WriteText(std::string_view text, bool endLine) = 0;

 private:
  friend class TOutputChannel;
  std::vector<TOutputChannel*> Channels_;
};

class TOutputChannel {
 public:
  TOutputChannel() = default;
  ~TOutputChannel();
  TOutputChannel(const TOutputChannel&) = delete;
  TOutputChannel& operator=(const TOutputChannel&) = delete;

  // Binds the channel to device (closing and unbinding it first).
  void Assign(TTextDevice* device);
  // Opens the bound channel for writing.
  int Rewrite();
  int Write(std::string_view text);
  // Writes text and a line end.
  int WriteLine(std::string_view text);
  int Close();

  bool IsOpen() const { return Open_; }
  bool IsBound() const { return Device_ != nullptr; }
  // The result of the last operation.
  int IOResult() const { return Result_; }

 private:
  friend class TTextDevice;
  void Unbind();
  int Done(int result) { return Result_ = result; }
  int Put(std::string_view text, bool endLine);
  TTextDevice* Device_ = nullptr;
  bool Open_ = false;
  bool DeviceLost_ = false;
  int Result_ = 0;
};

}  // namespace tv
