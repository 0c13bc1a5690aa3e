#include "kernel/kernel.h"
int main() { return 0; }
