#pragma once

#include <QString>

#include <optional>

// The partial result on screen when the stream broke: held across the outage, committed once unless the
// first final after the reconnect already carries it.
struct STTRecoveryPartial {
    std::optional<QString> frozen;

    void freeze(const QString &partial);
    std::optional<QString> takeForCommit();
    std::optional<QString> resolve(const QString &final);

    static QString normalized(const QString &text);
    static bool subsumes(const QString &final, const QString &partial);
    static int longestSuffixPrefixOverlap(const QString &of, const QString &onto);
};
