#pragma once

#include <QDateTime>
#include <QString>

// The text of the last Capture & Solve selection, kept for five minutes so that a follow-up question
// carries what was captured.
class CaptureSelectionMemory {
public:
    static constexpr qint64 keepSeconds = 300;

    void remember(const QString &text, const QDateTime &at);
    // The text while it is fresh; once stale it is forgotten for good.
    QString recent(const QDateTime &at);

private:
    QString m_text;
    QDateTime m_capturedAt;
};
