#pragma once
// Helpers between characters and the key codes of event.h.
#include <cstdint>
#include <string_view>

namespace tv {

// The Alt key code of a letter or digit (case ignored), 0 for others.
uint16_t GetAltCode(char c);
// The letter or digit of an Alt key code (upper case), 0 for others.
char GetAltChar(uint16_t keyCode);
// The hot letter of a text with ~marked~ letters (upper case), 0 if none.
char HotKey(std::string_view text);
// Length of a text without its tildes.
int CStrLen(std::string_view text);

}  // namespace tv
