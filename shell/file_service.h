#pragma once
// The UI context's side of the requests of safe_file.h: carries out a file
// operation or runs a prompt for a process, then puts a reply carrying the
// request's identifier into the mailbox of the requester that the record
// names. TMultiApp's HandleFileRequest and HandleDialogRequest call these.
//
// An event whose record is no longer in the book of waiting requests
// (file_request.h) is only cleared, as is one with an unknown command.
#include "tv/platform/event.h"

namespace quorin {

// Carries out an evFileRequest with switching locked, replies, clears it.
void ServeFileRequest(tv::TEvent& event);
// Runs the prompt of an evDialogRequest modally, replies, clears it. While
// the dialog runs, the requester may be stopped or deleted: the answer is
// written and sent only when the book still holds the request afterwards.
void ServeDialogRequest(tv::TEvent& event);

}  // namespace quorin
