#pragma once

#include <QLoggingCategory>

namespace devcloud {
// Never log Authorization headers or bodies: recordings of real sessions may carry tokens and transcripts.
Q_DECLARE_LOGGING_CATEGORY(lcDevCloud)
} // namespace devcloud
