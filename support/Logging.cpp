#include "support/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "com.quillet.app.app")
Q_LOGGING_CATEGORY(lcMigration, "com.quillet.app.migration")
Q_LOGGING_CATEGORY(lcKeychain, "com.quillet.app.keychain")
Q_LOGGING_CATEGORY(lcSettings, "com.quillet.app.settings")
Q_LOGGING_CATEGORY(lcOverlay, "com.quillet.app.overlay")
Q_LOGGING_CATEGORY(lcAuth, "com.quillet.app.auth")
// Usage reporting logs under its own subsystem.
Q_LOGGING_CATEGORY(lcUsage, "app.quillet.usage-session")
Q_LOGGING_CATEGORY(lcChatLatency, "com.quillet.app.chatLatency")
Q_LOGGING_CATEGORY(lcRendering, "com.quillet.app.rendering")
Q_LOGGING_CATEGORY(lcAssist, "com.quillet.app.assist")
Q_LOGGING_CATEGORY(lcQuestionQueue, "com.quillet.app.questionQueue")
// Shared by the region picker and Capture & Solve.
Q_LOGGING_CATEGORY(lcCaptureSolve, "com.quillet.app.captureSolve")
Q_LOGGING_CATEGORY(lcScreen, "com.quillet.app.screen")
Q_LOGGING_CATEGORY(lcRecords, "com.quillet.app.records")
// One line per finished request: verb, path, status, time. Queries and headers carry credentials.
Q_LOGGING_CATEGORY(lcHttp, "com.quillet.app.http")
