#pragma once

#include "rendering/CodingPayload.h"

#include <QMap>
#include <QString>

#include <optional>

// One finished answer of the cloud answer service with the service's and the client's timings.
struct AssistResult {
    QString text;
    QString model = QStringLiteral("cloud");
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> firstTokenMs; // the service's time to the first token
    std::optional<qint64> completeMs;   // the service's total time
    bool cached = false;
    std::optional<qint64> clientFirstTokenMs; // from the start of the attempt to the first delta
    std::optional<qint64> clientCompleteMs;   // from the start of the attempt to the end of the answer
    bool retried = false;
    std::optional<qint64> preLlmMs;
    std::optional<qint64> llmTtftMs;
    std::optional<QString> promptTier;
    std::optional<QString> promptStyle;
    std::optional<QString> flyRegion;
    std::optional<QMap<QString, bool>> validationFlags;
    std::optional<CodingPayload> codingPayload;
    bool repairAvailable = false;
    std::optional<QString> contextNote; // as received, not trimmed
    bool finalEqualsStream = false;
    bool incomplete = false;
    std::optional<QString> incompleteReason;

    bool operator==(const AssistResult &) const = default;
};
