/*
 * Turns a result code into text by indexing a table, whose order must follow the codes' values;
 * codes outside it get krOk's text.
 */
#include "kernel/result.h"

namespace quorin {

namespace {

constexpr const char* kResultTexts[] = {
    "OK",           "Box Is Closed",     "Box Is Full",           "Box Is Empty",
    "Box Not Exist", "Process Not Found", "Process Already Exist", "System Table Is Full",
};

}  // namespace

const char* ResultText(KernelResult code) {
  if (code < 0 || code >= KernelResult(sizeof kResultTexts / sizeof kResultTexts[0])) return kResultTexts[krOk];
  return kResultTexts[code];
}

}  // namespace quorin
