/*
 * Checks that the kernel library links and reports version 0.1.
 */
#include <gtest/gtest.h>

#include "kernel/version.h"

TEST(Smoke, KernelLinks) { EXPECT_STREQ(quorin::KernelVersion(), "0.1"); }
