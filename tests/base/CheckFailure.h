// Runs a statement that must fail an invariant check and compares the
// reported condition text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/LMessageException.h"

#define EXPECT_CHECK_FAILS(statement, conditionText)                                        \
    do {                                                                                    \
        bool raised = false;                                                                \
        try {                                                                               \
            statement;                                                                      \
        } catch (const LMessageException& failure) {                                        \
            raised = true;                                                                  \
            EXPECT_EQ(std::string("Assertion failed, ") + (conditionText), failure.GetMessage()); \
        }                                                                                   \
        EXPECT_TRUE(raised) << "no check failed for: " #statement;                          \
    } while (0)
