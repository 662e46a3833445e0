/*
 * Defines the logging category that the server's messages go through.
 */
#include "devcloud/DevCloudLogging.h"

namespace devcloud {
Q_LOGGING_CATEGORY(lcDevCloud, "com.quillet.devcloud")
} // namespace devcloud
