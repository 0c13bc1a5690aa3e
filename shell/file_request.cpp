#include "shell/file_request.h"

#include <array>

#include "kernel/system_table.h"

namespace quorin {

namespace {

// One entry per waiting requester; a process waits for one request at a
// time, so the table's limit bounds the book.
struct TBookEntry {
  const TRequestHeader* Record;
  TProcess* Requester;
  uint32_t Serial;
  int32_t RequestId;
  uint16_t Operation;
};

std::array<TBookEntry, kSystemTableLimit> Book;
int BookCount = 0;

bool Registered(const TProcess* p, uint32_t serial) {
  return SystemTable != nullptr && SystemTable->IndexOf(p) >= 0 && p->Id == serial;
}

void RemoveAt(int i) { Book[size_t(i)] = Book[size_t(--BookCount)]; }

// Drops the entries of processes that are gone.
void Prune() {
  for (int i = BookCount - 1; i >= 0; --i)
    if (!Registered(Book[size_t(i)].Requester, Book[size_t(i)].Serial)) RemoveAt(i);
}

}  // namespace

bool EnterRequest(TRequestHeader& r) {
  TSwitchLocked locked;
  for (int i = BookCount - 1; i >= 0; --i)
    if (Book[size_t(i)].Requester == r.Requester) RemoveAt(i);
  if (BookCount == int(Book.size())) Prune();
  if (BookCount == int(Book.size())) return false;
  Book[size_t(BookCount++)] = {&r, r.Requester, r.RequesterSerial, r.RequestId, r.Operation};
  return true;
}

bool WithdrawRequest(const TRequestHeader& r) {
  TSwitchLocked locked;
  for (int i = 0; i < BookCount; ++i) {
    if (Book[size_t(i)].Record == &r) {
      RemoveAt(i);
      return true;
    }
  }
  return false;
}

void WithdrawRequestsOf(const TProcess* p) {
  TSwitchLocked locked;
  for (int i = BookCount - 1; i >= 0; --i)
    if (Book[size_t(i)].Requester == p) RemoveAt(i);
}

TRequestHeader* WaitingRequest(const void* info, uint16_t operation) {
  TSwitchLocked locked;
  // From the end, so that dropping a stale entry (which moves the last one
  // into its place) skips nothing: a record of a deleted process and one of
  // a live process may sit at the same address.
  for (int i = BookCount - 1; i >= 0; --i) {
    const TBookEntry& e = Book[size_t(i)];
    if (e.Record != info) continue;
    if (!Registered(e.Requester, e.Serial)) {
      RemoveAt(i);
      continue;
    }
    // The requester lives, so its stack, and the record on it, is there.
    auto* r = const_cast<TRequestHeader*>(e.Record);
    if (e.Operation != operation || r->RequestId != e.RequestId || r->Operation != e.Operation ||
        r->Requester != e.Requester)
      return nullptr;
    return r;
  }
  return nullptr;
}

int PendingRequests() {
  TSwitchLocked locked;
  return BookCount;
}

}  // namespace quorin
