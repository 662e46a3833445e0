#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// Identifies one answer started from the queue. A reset raises the queue's generation, so reports about
// answers started before it no longer match.
struct QuestionTicket {
    quint64 token = 0;
    qint64 generation = 0;

    bool operator==(const QuestionTicket &) const = default;
};

// Identifies a burst of clauses sent for grouping (grouping is not performed; kept for the state's shape).
struct QuestionBurstTicket {
    quint64 token = 0;
    qint64 generation = 0;

    bool operator==(const QuestionBurstTicket &) const = default;
};

// The spoken-question queue: questions waiting for an answer, the recently answered ones, and the answer
// in flight. A plain value; QuestionQueueReducer computes every change.
struct QuestionQueueState {
    struct AnsweredKey {
        QString key;
        QDateTime at; // when the answer was started

        bool operator==(const AnsweredKey &) const = default;
    };

    struct InFlight {
        QuestionTicket ticket;
        QString question; // as shown
        QString key;
        std::optional<QUuid> assistantID; // the chat message receiving the answer, once bound
        bool isDrainStep = false;
        bool restoreToQueue = false; // on failure the question goes back to the front of `pending`

        bool operator==(const InFlight &) const = default;
    };

    struct BurstInFlight {
        QuestionBurstTicket ticket;
        QStringList clauses;

        bool operator==(const BurstInFlight &) const = default;
    };

    QStringList pending;         // oldest first
    QList<AnsweredKey> answered; // oldest first, at most 8, one per key
    std::optional<InFlight> inFlight;
    qint64 generation = 0;
    QStringList burstClauses; // accepted by the last ingest; the owner empties it at once
    std::optional<BurstInFlight> burstInFlight;
    bool burstGroupingUnavailable = false;
    bool isDraining = false;
    quint64 nextToken = 1;
    quint64 nextBurstToken = 1;

    qsizetype depth() const { return pending.size(); }

    // The dedupe key: the cleaned latest question of the text, trimmed and lower-cased; empty when the
    // text holds no question.
    static QString key(const QString &question);

    bool operator==(const QuestionQueueState &) const = default;
};
