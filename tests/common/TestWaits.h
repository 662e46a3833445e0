#pragma once

#include <QTest>
#include <QtGlobal>

#include <algorithm>

// The real-time limit of a test's bounded wait. A build that runs everything several times slower (the
// sanitizers', which unwind every allocation's stack) sets QUILLET_TEST_WAIT_FACTOR, and every wait allows
// that many times longer; what each wait checks stays the same.
inline int scaledWaitMs(int ms)
{
    static const int factor = std::max(1, qEnvironmentVariableIntValue("QUILLET_TEST_WAIT_FACTOR"));
    return ms * factor;
}

// A step of virtual time per look at a condition. The in-process cloud stand-in answers in real time while
// the virtual clock runs ahead a step per look; a build that many times slower shrinks the step as much, so
// virtual deadlines (an answer's watchdog) keep the margin over real work that they have in a normal build.
inline int scaledStepMs(int ms)
{
    return std::max(1, ms / scaledWaitMs(1));
}

// Qt Test's QTRY_ macros allow five seconds; a slow build allows its factor more there too. Every test
// includes this header first (cmake/QuilletTargets.cmake), so these are the definitions its checks use.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, scaledWaitMs(5000))
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, scaledWaitMs(5000))
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, scaledWaitMs(5000))
