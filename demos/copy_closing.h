#pragma once
// How a copy process's Stop and Delete close its files, whoever calls them.
//
// In the UI context, which is the file service and cannot wait for a reply
// to itself, the files are closed directly, with switching locked, and so
// they are for a calling process without a mailbox. From any other process
// they are closed through the file service. When that process is
// not the copy itself, the copy is held (locked) meanwhile: it would
// otherwise run on while its files are closed under it, between the
// closing requests. Any request the copy still has in the queue is taken
// out of the book first, so it is never carried out on a closed file.
#include "kernel/process.h"
#include "shell/file_request.h"

namespace quorin {

template <class ViaService, class Directly>
void CloseCopyFiles(TProcess& copy, ViaService viaService, Directly directly) {
  WithdrawRequestsOf(&copy);
  TProcess* caller = GetCurrentProcess();
  // A process without a mailbox could never receive the service's replies.
  if (caller == nullptr || caller->MailBox == nullptr) {
    TSwitchLocked locked;
    directly();
    return;
  }
  bool held = false;
  if (caller != &copy) {
    TSwitchLocked locked;
    // At its top the count already keeps the copy from running.
    held = copy.LockCount != 0xFFFF;
    if (held) ++copy.LockCount;
  }
  viaService();
  if (held) {
    TSwitchLocked locked;
    --copy.LockCount;
  }
}

}  // namespace quorin
