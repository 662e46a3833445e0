#pragma once

#include "records/MeetingNote.h"
#include "support/CancelToken.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <expected>
#include <functional>
#include <optional>

class Clock;

// The notes of the live meeting, oldest first, written by the notes service from the committed transcript.
// Lines are kept for the export and, while a session runs, queued and sent in batches: at the next 10 s
// tick once 1800 characters have gathered, else 75 s after the last attempt once 250 have. A failed
// batch is queued again; a reset makes every request still running count for nothing. The app state owns
// the one instance and installs the two hooks; views list it (roles below) and read its state.
class LiveMeetingNotes : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LiveMeetingNotes is owned by the app state")
    Q_PROPERTY(int count READ count NOTIFY notesChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged) // empty when there is none
    Q_PROPERTY(bool isSessionActive READ isSessionActive NOTIFY isSessionActiveChanged)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY hasContentChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, BodyRole, KindRole, TimeLabelRole };
    // The note's kind as the views read it (role `kind`).
    enum class Kind { Note, ActionItem, Decision };
    Q_ENUM(Kind)

    struct Line {
        QDateTime at;
        QString text;
        qint64 characters = 0; // of the text, plus one for its line feed
    };
    // One batch for the notes service.
    struct Request {
        QString transcript;        // the batch's lines joined by line feeds
        QStringList previousNotes; // every note so far, oldest first
        std::optional<QString> context;
    };
    // Sends a batch; the new note texts in the service's order, or the reason it failed.
    using Requester = std::function<QCoro::Task<std::expected<QStringList, QString>>(Request, CancelToken)>;

    static constexpr qint64 tickMs = 10'000;
    static constexpr qint64 idleFlushMs = 75'000;
    static constexpr qint64 minCharsForTimedFlush = 250;
    static constexpr qint64 eagerFlushChars = 1800;
    static constexpr qint64 maxPendingChars = 11'000;
    static constexpr qint64 maxStoredTranscriptChars = 400'000;
    static constexpr qint64 finalFlushMinChars = 40;
    static constexpr qint64 finishPollMs = 200;
    static constexpr int finishPolls = 150;
    static inline const QString retryingText = QStringLiteral("Notes paused \u2014 retrying");

    explicit LiveMeetingNotes(QObject *parent = nullptr); // on the system clock, without a service
    explicit LiveMeetingNotes(Clock &clock, QObject *parent = nullptr);
    ~LiveMeetingNotes() override;

    // Asked before every request (nothing is sent while it answers false) and for every request's context.
    std::function<bool()> isEnabled = [] { return false; };
    std::function<std::optional<QString>()> contextProvider = [] { return std::optional<QString>(); };
    void setRequester(Requester requester) { m_requester = std::move(requester); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MeetingNote> &notes() const { return m_notes; }
    int count() const { return int(m_notes.size()); }
    bool isGenerating() const { return m_isGenerating; }
    QString lastError() const { return m_lastError; }
    bool isSessionActive() const { return m_isSessionActive; }
    bool exported() const { return m_exported; }
    // There are notes, or there are stored transcript lines.
    bool hasContent() const { return !m_notes.isEmpty() || !m_lines.isEmpty(); }
    // The stored lines, joined with line feeds.
    QString fullTranscript() const;
    const QList<Line> &lines() const { return m_lines; }
    const QList<Line> &pending() const { return m_pending; }
    qint64 lineChars() const { return m_lineChars; }
    qint64 pendingChars() const { return m_pendingChars; }

    // One line per note in list order, joined by line feeds; empty without notes.
    Q_INVOKABLE QString markdownBullets() const;
    // Removes every note with that note's id.
    void removeNote(const MeetingNote &note);
    Q_INVOKABLE void removeNote(const QString &id);

    // One committed transcript line: stored (trimmed; blank lines are left out) and, in a session, queued.
    void ingest(const QString &line);
    // Starts a session and its tick; after an export it starts from nothing.
    void beginSession();
    // Stops the tick, waits up to 30 s for a running request, then sends what is left (40 characters or
    // more). `token` is the finishing task's own: cancelled, it sends nothing more.
    QCoro::Task<> endSession(CancelToken token = {});
    // Forgets everything; answers of requests still running are dropped.
    void reset();
    void markExported() { m_exported = true; }

    void appendNotes(const QList<MeetingNote> &notes);
    void setLastError(const QString &error);
    void setSessionActive(bool active);

signals:
    void notesChanged();
    void isGeneratingChanged();
    void lastErrorChanged();
    void isSessionActiveChanged();
    void hasContentChanged();

private:
    QCoro::Task<> runTicks(CancelToken token);
    QCoro::Task<> flushIfDue(CancelToken token);
    QCoro::Task<> flush(qint64 minChars, CancelToken token);
    void setGenerating(bool generating);
    void stopTicks();
    void updateHasContent(bool before);

    Clock &m_clock;
    Requester m_requester;
    QList<MeetingNote> m_notes;
    bool m_isGenerating = false;
    QString m_lastError;
    bool m_isSessionActive = false;
    QList<Line> m_lines;
    QUuid m_generation = QUuid::createUuid();
    qint64 m_lineChars = 0;
    QList<Line> m_pending;
    qint64 m_pendingChars = 0;
    qint64 m_lastFlushMs = 0; // on the clock's monotonic scale
    std::optional<CancelToken> m_tick;
    bool m_exported = false;
};
