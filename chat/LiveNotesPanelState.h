#pragma once

#include "account/AuthService.h"
#include "records/LiveMeetingNotes.h"
#include "settings/SettingsStore.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Clipboard;
class Clock;

// What the live notes pane shows and does, over the app's notes, settings and account: its status line,
// empty state, which header buttons exist, and copying with a "Copied" confirmation that lasts 1.5 s and
// shows only when the clipboard took the text.
class LiveNotesPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LiveMeetingNotes *notes READ notes WRITE setNotes NOTIFY inputsChanged)
    Q_PROPERTY(SettingsStore *settings READ settings WRITE setSettings NOTIFY inputsChanged)
    Q_PROPERTY(AuthService *auth READ auth WRITE setAuth NOTIFY inputsChanged)
    Q_PROPERTY(bool notesAvailable READ notesAvailable NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusIsWarning READ statusIsWarning NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool showsCopy READ showsCopy NOTIFY changed)
    Q_PROPERTY(bool showsExport READ showsExport NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
public:
    static constexpr qint64 copiedResetMs = 1500;

    explicit LiveNotesPanelState(QObject *parent = nullptr);
    // Tests give their own clock and clipboard before the first copy.
    void setClock(Clock &clock) { m_clock = &clock; }
    void setClipboard(Clipboard &clipboard) { m_clipboard = &clipboard; }

    LiveMeetingNotes *notes() const { return m_notes; }
    void setNotes(LiveMeetingNotes *notes);
    SettingsStore *settings() const { return m_settings; }
    void setSettings(SettingsStore *settings);
    AuthService *auth() const { return m_auth; }
    void setAuth(AuthService *auth);

    bool notesAvailable() const;
    QString statusText() const;
    bool statusIsWarning() const;
    QString emptyText() const;
    bool showsCopy() const;
    bool showsExport() const;
    bool copied() const { return m_copied; }

    // The notes as Markdown; "Copied" for 1.5 s after each successful copy (a later copy does not extend it).
    Q_INVOKABLE void copyMarkdown();
    // One note's text exactly as received (tag and case kept), no confirmation.
    Q_INVOKABLE void copyNote(int row);
    Q_INVOKABLE void deleteNote(int row);
    Q_INVOKABLE static QString tagFor(int kind);
    Q_INVOKABLE static QString symbolFor(int kind);

signals:
    void inputsChanged();
    void changed();
    void copiedChanged();

private:
    void setCopied(bool copied);

    QPointer<LiveMeetingNotes> m_notes;
    QPointer<SettingsStore> m_settings;
    QPointer<AuthService> m_auth;
    Clock *m_clock;
    Clipboard *m_clipboard;
    bool m_copied = false;
};
