/*
 * Links channels and text devices both ways, so that either side may be destroyed first. Assign
 * enters the channel in the device's list, Unbind takes it out, and the device's destructor clears
 * the pointer in the channels still listed. Rewrite must follow Assign before Put passes text on.
 */
#include "tv/text_device.h"

#include <algorithm>

#include "tv/files/text_file.h"

namespace tv {

TTextDevice::~TTextDevice() {
  for (TOutputChannel* channel : Channels_) {
    channel->Device_ = nullptr;
    channel->DeviceLost_ = true;
  }
}

TOutputChannel::~TOutputChannel() { Unbind(); }

void TOutputChannel::Unbind() {
  if (Device_ != nullptr) {
    auto& list = Device_->Channels_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  Device_ = nullptr;
  Open_ = false;
}

void TOutputChannel::Assign(TTextDevice* device) {
  Unbind();
  DeviceLost_ = false;
  Device_ = device;
  if (device != nullptr) device->Channels_.push_back(this);
  Result_ = ioOk;
}

int TOutputChannel::Rewrite() {
  if (Device_ == nullptr) {
    Open_ = false;
    return Done(ioNotAssigned);
  }
  Open_ = true;
  return Done(ioOk);
}

int TOutputChannel::Put(std::string_view text, bool endLine) {
  // Once the device is destroyed, writes go on giving ioWriteError until the next Assign, even
  // after Open_ is false.
  if (!Open_) return Done(DeviceLost_ ? ioWriteError : ioFileNotOpen);
  if (Device_ == nullptr || !Device_->WriteText(text, endLine)) {
    Open_ = false;
    return Done(ioWriteError);
  }
  return Done(ioOk);
}

int TOutputChannel::Write(std::string_view text) { return Put(text, false); }

int TOutputChannel::WriteLine(std::string_view text) { return Put(text, true); }

int TOutputChannel::Close() {
  bool wasOpen = Open_;
  Open_ = false;
  return Done(wasOpen ? ioOk : ioFileNotOpen);
}

}  // namespace tv
