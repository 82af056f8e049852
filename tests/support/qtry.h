#pragma once
// QtTest's QTRY_ macros, made to fail the GoogleTest test that uses them:
// the originals record their failure with QtTest only, which nobody reads
// here. Each waits (letting events run) until its condition holds or the
// time is up, then asserts it. Without a time given they wait kHangMs.
#include "tests/support/waits.h"

#include <QTest>
#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                    \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return bool(expr); }, timeout))                   \
        << "still false after " << (timeout) << " ms: " #expr
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kHangMs)
#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                       \
    do {                                                                                           \
        (void)QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, timeout);         \
        ASSERT_EQ(actual, expected) << "after " << (timeout) << " ms";                            \
    } while (false)
#define QTRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, kHangMs)
