#pragma once

#include <QString>

#include <optional>

// What the speech service may hand the transcript. One message's text is cut to a length no utterance
// reaches, and within each second of the clock only so many messages and characters are taken; the rest
// of that second is refused. Without it a service that floods or sends one huge line keeps the window
// busy with text scans and layout for minutes. Values in, values out; the owner keeps one budget per kind
// (finals, partials) and logs what `admit` says.
struct TranscriptBudget {
    struct Limits {
        int messagesPerSecond = 0;
        qsizetype charactersPerSecond = 0;
    };
    // Finals: a speaker says a few a second at most (some 20 characters), a backlog caught up after a
    // reconnect some more. Each final taken costs the window a millisecond or two (the record, the notes,
    // the question rules, the views): 50 at once held it past 100 ms, 20 stay well within that.
    static constexpr Limits finals{20, 4'000};
    // Partials replace one another, so a refused one loses nothing the next does not bring.
    static constexpr Limits partials{20, 20'000};
    // Longer than minutes of speech without a final; kept in characters, and in UTF-16 units at most twice that.
    static constexpr int maxMessageCharacters = 2000;

    struct Admission {
        std::optional<QString> text; // absent: refused
        QString log;                 // a line to log, at most one of each kind per second
    };

    Admission admit(const QString &text, qint64 nowMs);

    // The text cut to `maxMessageCharacters`, on a character's boundary.
    static QString cut(const QString &text);

    explicit TranscriptBudget(Limits limits)
        : m_limits(limits)
    {
    }

private:
    Limits m_limits;
    std::optional<qint64> m_windowStartMs;
    int m_messages = 0;
    qsizetype m_characters = 0;
    bool m_toldRefusal = false;
    bool m_toldCut = false;
};
