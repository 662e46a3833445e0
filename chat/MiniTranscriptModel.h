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
    Q_PROPERTY(QStringList youLines READ youLines NOTIFY changed)
    Q_PROPERTY(QStringList meetingLines READ meetingLines NOTIFY changed)
    Q_PROPERTY(bool hasYouContent READ hasYouContent NOTIFY changed)
    Q_PROPERTY(bool hasMeetingContent READ hasMeetingContent NOTIFY changed)
public:
    explicit MiniTranscriptModel(QObject *parent = nullptr);

    QString line() const { return m_line; }
    QStringList youLines() const { return m_lines.youLines; }
    QStringList meetingLines() const { return m_lines.meetingLines; }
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
