#pragma once
// A set of command numbers (the whole 16-bit range), used to enable and
// disable commands for menus, the status line and buttons.
#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace tv {

class TCommandSet {
 public:
  TCommandSet() = default;
  TCommandSet(std::initializer_list<uint16_t> commands) {
    for (uint16_t c : commands) Bits_.set(c);
  }
  bool Has(uint16_t command) const { return Bits_.test(command); }
  void EnableCmd(uint16_t command) { Bits_.set(command); }
  void DisableCmd(uint16_t command) { Bits_.reset(command); }
  void EnableAll() { Bits_.set(); }
  TCommandSet& operator+=(const TCommandSet& s) { Bits_ |= s.Bits_; return *this; }
  TCommandSet& operator-=(const TCommandSet& s) { Bits_ &= ~s.Bits_; return *this; }
  bool Empty() const { return Bits_.none(); }
  friend bool operator==(const TCommandSet&, const TCommandSet&) = default;

 private:
  std::bitset<65536> Bits_;
};

}  // namespace tv
