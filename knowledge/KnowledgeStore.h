#pragma once

#include "knowledge/SavedAnswerOverride.h"
#include "support/Clock.h"

#include <QList>
#include <QObject>
#include <QString>

// The knowledge library's saved answers, kept as JSON in the app's data folder and written atomically on
// every change. A file that cannot be parsed is kept beside as "<name>.corrupt" before a new one is written;
// a file that cannot be read is never written over.
class KnowledgeStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastImportMessage READ lastImportMessage NOTIFY lastImportMessageChanged)
    Q_PROPERTY(bool lastImportFailed READ lastImportFailed NOTIFY lastImportFailedChanged)
    Q_PROPERTY(QString loadError READ loadError CONSTANT)
public:
    explicit KnowledgeStore(const QString &filePath = defaultFilePath(), Clock &clock = Clock::system(),
                            QObject *parent = nullptr);
    ~KnowledgeStore() override;

    // The first store made, or one made on first use with the default file.
    static KnowledgeStore *shared();
    static QString defaultFilePath(); // <app data>/Knowledge/saved-answers.json

    QString lastImportMessage() const { return m_lastImportMessage; }
    bool lastImportFailed() const { return m_lastImportFailed; }
    // Why the saved answers could not be loaded at start; empty when they could (or there were none).
    QString loadError() const { return m_loadError; }
    QList<SavedAnswerOverride> overrides() const { return m_overrides; }

    // Trims both texts; refuses when either is then empty, else saves a new override first in the list.
    // The outcome is in lastImportMessage and lastImportFailed.
    Q_INVOKABLE void addOverride(const QString &triggerQuestion, const QString &customAnswer);

signals:
    void lastImportMessageChanged();
    void lastImportFailedChanged();
    void overridesChanged();

private:
    void load();
    // Empty on success, else why the file could not be written.
    QString save(const QList<SavedAnswerOverride> &overrides);
    void setOutcome(const QString &message, bool failed);

    QString m_filePath;
    Clock &m_clock;
    QList<SavedAnswerOverride> m_overrides;
    QString m_lastImportMessage;
    bool m_lastImportFailed = false;
    QString m_loadError;
    bool m_unreadable = false;    // the file exists but could not be read: never write over it
    bool m_keepAsCorrupt = false; // the file could not be parsed: move it aside before the next write
};
