#pragma once

#include <QString>

#include <atomic>

// One store the crash harness saves through and reopens. The child process opens the store once and
// saves numbered versions; after the kill the parent reopens the files with a fresh instance of the same
// store and reads back which numbered version they hold.
class CrashSubject {
public:
    struct Reading {
        qint64 sequence = 0; // the saved version the files hold; 0 when nothing was saved yet
        QString fault;       // why the files are not one whole saved version; empty when they are
    };

    virtual ~CrashSubject() = default;

    // Child side: opens the store in `folder`; the version it holds, or a fault.
    virtual Reading open(const QString &folder) = 0;
    // Child side: saves version `sequence` through the store's own writing code; false when it failed.
    virtual bool save(qint64 sequence) = 0;
    // Parent side: reopens `folder` through the store's own loading code.
    virtual Reading read(const QString &folder) = 0;

    // Child side: where the subject marks the step of a save it is in (0 outside one), so that the parent
    // can tell which step a kill cut short.
    void setStage(std::atomic<qint64> *stage) { m_stage = stage; }

protected:
    void markStage(qint64 stage)
    {
        if (m_stage) m_stage->store(stage);
    }

private:
    std::atomic<qint64> *m_stage = nullptr;
};
