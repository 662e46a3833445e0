#pragma once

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
