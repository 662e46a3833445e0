#pragma once

#include "transcription/FocusTranscriptLines.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The small transcript block of the assistant column: the latest line, or in meeting focus mode the
// newest lines of each side.
class MiniTranscriptModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool focusMode MEMBER m_focusMode NOTIFY inputsChanged)
    Q_PROPERTY(QString liveTranscript MEMBER m_liveTranscript NOTIFY inputsChanged)
    Q_PROPERTY(QString latestLine MEMBER m_latestLine NOTIFY inputsChanged)

    Q_PROPERTY(QString line READ line NOTIFY changed)
    // Each side's newest line, and the lines before it (oldest first): the newest is always shown whole,
    // the earlier ones give way when room is short.
    Q_PROPERTY(QStringList youEarlierLines READ youEarlierLines NOTIFY changed)
    Q_PROPERTY(QString youLatestLine READ youLatestLine NOTIFY changed)
    Q_PROPERTY(QStringList meetingEarlierLines READ meetingEarlierLines NOTIFY changed)
    Q_PROPERTY(QString meetingLatestLine READ meetingLatestLine NOTIFY changed)
    Q_PROPERTY(bool hasYouContent READ hasYouContent NOTIFY changed)
    Q_PROPERTY(bool hasMeetingContent READ hasMeetingContent NOTIFY changed)
public:
    explicit MiniTranscriptModel(QObject *parent = nullptr);

    QString line() const { return m_line; }
    QStringList youEarlierLines() const { return m_lines.youLines.mid(0, m_lines.youLines.size() - 1); }
    QString youLatestLine() const { return m_lines.latestYouLine; }
    QStringList meetingEarlierLines() const { return m_lines.meetingLines.mid(0, m_lines.meetingLines.size() - 1); }
    QString meetingLatestLine() const { return m_lines.latestMeetingLine; }
    bool hasYouContent() const { return m_lines.hasYouContent(); }
    bool hasMeetingContent() const { return m_lines.hasMeetingContent(); }

signals:
    void inputsChanged();
    void changed();

private:
    void update();

    bool m_focusMode = false;
    QString m_liveTranscript;
    QString m_latestLine;

    QString m_line;
    FocusTranscriptLines m_lines; // empty outside focus mode
};
