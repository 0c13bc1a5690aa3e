/*
 * Turns a process record into a table row in two steps: ReadProcessRow copies the fields while
 * switching is locked, and FormatProcessRow builds the text from that copy alone, without
 * following the process again. The columns are 24, 18, 13 and 8 wide, 63 in all.
 */
#include "systable/process_row.h"

#include <cstdio>
#include <cstring>

#include "kernel/clock.h"
#include "kernel/mailbox.h"
#include "kernel/process.h"

namespace quorin {

namespace {

constexpr int kNameFieldWidth = 24;
constexpr int kNamePadWidth = 25;
constexpr int kStatusFieldWidth = 18;

// Code page 437: a blank, two horizontal lines and a triangle.
constexpr char kSendingMark[] = " \xC4\xC4\x10";
constexpr char kReceivingMark[] = " \x11\xC4\xC4";

void PadTo(std::string& s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
}

// The first condition that holds decides: a passive or restarting process shows that even when
// locked, and a lock hides a suspension.
void AppendStatus(const TProcessRow& row, std::string& dest) {
  char buf[32];
  const size_t start = dest.size();
  switch (row.State & psRunMask) {
    case psPassive: dest += " Passive"; break;
    case psRestart: dest += " Restart"; break;
    default:
      if (row.LockCount > 0) {
        std::snprintf(buf, sizeof buf, " Lock (%u)", unsigned(row.LockCount));
        dest += buf;
      } else if (row.DelayMs != 0) {
        dest += " Suspend";
        if (row.DelayMs < 0) {
          dest += "  Forever";
        } else {
          std::snprintf(buf, sizeof buf, "%9ld", long(row.DelayMs));
          dest += buf;
        }
      } else {
        dest += " Active";
        const bool sending = row.State & psSending, receiving = row.State & psReceiving;
        if (!sending && !receiving) dest += "    ";
        else if (sending && !receiving) dest += kSendingMark;
        else if (receiving && !sending) dest += kReceivingMark;
      }
      break;
  }
  // The width counts from start, not from the row's beginning. The longest case, a ten-digit
  // suspension, takes 8 + 10 = 18 characters and still fits.
  PadTo(dest, start + kStatusFieldWidth);
}

}  // namespace

TProcessRow ReadProcessRow(const TProcess& p, std::optional<uint32_t> knownStackFree) {
  TProcessRow row;
  row.Priority = p.Priority;
  // Name starts zero-filled, so stopping one short keeps its terminator.
  std::strncpy(row.Name, p.Name.get(), sizeof row.Name - 1);
  row.State = p.State;
  row.LockCount = p.LockCount;
  row.DelayMs = p.Delay < 0 ? -1 : TicksToMs(p.Delay);
  row.HasMailBox = p.MailBox != nullptr;
  if (row.HasMailBox) {
    row.BoxCount = p.MailBox->Count();
    row.BoxSize = p.MailBox->Size();
  }
  row.StackFree = knownStackFree ? *knownStackFree : StackFree(&p);
  return row;
}

void FormatProcessRow(const TProcessRow& row, std::string& dest) {
  char buf[32];
  dest.clear();
  std::snprintf(buf, sizeof buf, "%6u  ", unsigned(row.Priority));
  dest += buf;
  dest += row.Name;
  PadTo(dest, kNamePadWidth);
  // Priority and blanks take 8, which leaves 16 for the name: a 20-letter name gives 28 characters
  // here and loses its last 4.
  dest.resize(kNameFieldWidth);
  AppendStatus(row, dest);
  if (!row.HasMailBox) {
    dest += "     -       ";
  } else {
    std::snprintf(buf, sizeof buf, " %5u", unsigned(row.BoxCount));
    dest += buf;
    // Tested first, so a box of size 0 reads Full, not Empty.
    if (row.BoxCount == row.BoxSize) dest += "  Full ";
    else if (row.BoxCount == 0) dest += "  Empty";
    else dest += "       ";
  }
  std::snprintf(buf, sizeof buf, "%8lu", static_cast<unsigned long>(row.StackFree));
  dest += buf;
}

}  // namespace quorin
