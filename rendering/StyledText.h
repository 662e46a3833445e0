#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The role of a run of answer text; views map roles to fonts and palette colours.
enum class TextRole : quint8 {
    unstyled, // carries no attributes (the line feeds that join lines)
    prose,
    bold,
    inlineCode,
    codeComment,
    codeString,
    codeKeyword,
    codeControl,
    codeMethod,
    codeNumber,
    codeType,
    codeVariable,
    codeDefault,
};

struct TextRun {
    TextRole role = TextRole::unstyled;
    QString text;

    friend bool operator==(const TextRun &, const TextRun &) = default;
};

// Text whose runs carry roles. Adjacent text of the same role is one run, so two styled texts are equal
// exactly when they hold the same characters with the same roles. Plain data: build it on any thread.
class StyledText {
public:
    void append(QStringView text, TextRole role);
    void append(const StyledText &other);

    const QList<TextRun> &runs() const { return m_runs; }
    bool isEmpty() const { return m_runs.isEmpty(); }
    qsizetype size() const; // of the plain text
    QString plainText() const;
    // About what it holds in memory: its runs and their texts, each with the allocator's overhead.
    qsizetype bytes() const;

    friend bool operator==(const StyledText &, const StyledText &) = default;

private:
    QList<TextRun> m_runs;
};
