#pragma once

#include "records/MeetingNote.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The notes of the live meeting, oldest first, with the state of their collection. The app state owns
// the one instance; views list it (roles below) and read its state. Notes arrive from the notes service
// through appendNotes().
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

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MeetingNote> &notes() const { return m_notes; }
    int count() const { return int(m_notes.size()); }
    bool isGenerating() const { return m_isGenerating; }
    QString lastError() const { return m_lastError; }
    bool isSessionActive() const { return m_isSessionActive; }
    // There are notes, or there are stored transcript lines.
    bool hasContent() const { return !m_notes.isEmpty() || !m_lines.isEmpty(); }
    // The committed transcript lines of the session, joined with line feeds.
    QString fullTranscript() const { return m_lines.join(u'\n'); }

    // One line per note in list order, joined by line feeds; empty without notes.
    Q_INVOKABLE QString markdownBullets() const;
    // Removes every note with that note's id.
    void removeNote(const MeetingNote &note);
    Q_INVOKABLE void removeNote(const QString &id);

    void appendNotes(const QList<MeetingNote> &notes);
    void setGenerating(bool generating);
    void setLastError(const QString &error);
    void setSessionActive(bool active);
    // Keeps one committed transcript line (trimmed; empty lines are left out).
    void ingest(const QString &line);
    // Empties the lines and the notes for a new session.
    void reset();

signals:
    void notesChanged();
    void isGeneratingChanged();
    void lastErrorChanged();
    void isSessionActiveChanged();
    void hasContentChanged();

private:
    void updateHasContent(bool before);

    QList<MeetingNote> m_notes;
    bool m_isGenerating = false;
    QString m_lastError;
    bool m_isSessionActive = false;
    QStringList m_lines;
};
