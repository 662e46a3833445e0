/*
 * Keeps one atomic pointer to the table in effect; each override saves the pointer it replaced, so
 * nested overrides must end in reverse order.
 */
#include "support/FileSystemCalls.h"

#include <atomic>
#include <unistd.h>

namespace FileSystemCalls {

namespace {

const Calls systemCalls{::write, ::fsync};
std::atomic<const Calls *> inEffect{&systemCalls};

} // namespace

const Calls &current()
{
    return *inEffect.load();
}

Override::Override(const Calls &calls)
    : m_previous(inEffect.exchange(&calls))
{
}

Override::~Override()
{
    inEffect.store(m_previous);
}

} // namespace FileSystemCalls
