#pragma once

#include <QLoggingCategory>

// One category per component, all under "com.quillet.app". Never log tokens, keys, prompts or transcripts.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcMigration)
Q_DECLARE_LOGGING_CATEGORY(lcKeychain)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcOverlay)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcUsage)
Q_DECLARE_LOGGING_CATEGORY(lcChatLatency)
Q_DECLARE_LOGGING_CATEGORY(lcRendering)
Q_DECLARE_LOGGING_CATEGORY(lcAssist)
Q_DECLARE_LOGGING_CATEGORY(lcQuestionQueue)
Q_DECLARE_LOGGING_CATEGORY(lcCaptureSolve)
Q_DECLARE_LOGGING_CATEGORY(lcScreen)
Q_DECLARE_LOGGING_CATEGORY(lcRecords)
