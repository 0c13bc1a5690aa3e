#pragma once
// The system table: every process the kernel may run, at most 256, sorted by
// priority (0 first, compared unsigned); a process inserted by priority goes
// in front of those of equal priority.
#include <array>
#include <cstdint>

#include "kernel/process.h"

namespace quorin {

constexpr int16_t kSystemTableLimit = 256;  // entries the table holds at most

// A fixed list of at most 256 process pointers; owns nothing.
class TProcessList {
 public:
  int16_t Count() const { return ItemCount_; }
  bool Full() const { return ItemCount_ == kSystemTableLimit; }
  TProcess* At(int16_t i) const { return Items_[i]; }
  int16_t IndexOf(const TProcess* p) const;  // -1 when absent
  // Mutations run with interrupts off: the tick walks the list at any moment.
  bool AtInsert(int16_t i, TProcess* p);  // false when full or i out of range
  void AtDelete(int16_t i);
  bool Append(TProcess* p) { return AtInsert(ItemCount_, p); }
  void Clear() { ItemCount_ = 0; }

 private:
  std::array<TProcess*, kSystemTableLimit> Items_{};
  int16_t ItemCount_ = 0;
};

class TSystemTable : public TProcessList {
 public:
  TSystemTable();
  // Gives every registered process its virtual Delete, each under the
  // switch lock and looked up afresh, then destroys what remains (the
  // processes whose Delete does nothing).
  ~TSystemTable();
  TSystemTable(const TSystemTable&) = delete;
  TSystemTable& operator=(const TSystemTable&) = delete;

  // Inserts P by priority in front of the equal ones; returns its index or
  // -1 when the table is full.
  int16_t Insert(TProcess* p);
  TProcess* FindByName(const char* name) const;  // exact match; nullptr if none

 private:
  // The set of choosable positions that the kernel's choice keeps beside
  // the entries.
  friend struct TChoosableSet;
  static constexpr int kWords = kSystemTableLimit / 64;
  std::array<uint64_t, kWords> Choosable_{};
};

// The running kernel's table: made by KernelInit, destroyed by KernelDone,
// nullptr otherwise.
extern TSystemTable* SystemTable;

// Fills List with the table's entries in table order (pointers only). A nil
// List is first made a new list unless memory is low.
void CopySystemTable(TProcessList*& list);

}  // namespace quorin
