#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// An `xdg-open` first on PATH while this lives: it notes each address it is given, says on stderr that it found
// nothing to open it with when it fails, and ends with `exitCode` (set again at any time).
class FakeXdgOpen {
public:
    explicit FakeXdgOpen(int exitCode)
        : m_path(qgetenv("PATH"))
    {
        setExitCode(exitCode);
        qputenv("PATH", m_bin.path().toUtf8() + ':' + m_path);
    }
    ~FakeXdgOpen() { qputenv("PATH", m_path); }
    FakeXdgOpen(const FakeXdgOpen &) = delete;
    FakeXdgOpen &operator=(const FakeXdgOpen &) = delete;

    bool setExitCode(int exitCode)
    {
        QFile script(m_bin.filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n[ %2 = 0 ] || echo 'xdg-open: no method available "
                                    "for opening' \"$1\" >&2\nexit %2\n")
                         .arg(m_bin.filePath(QStringLiteral("opened")))
                         .arg(exitCode)
                         .toUtf8());
        return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The addresses it was given, in order.
    QStringList opened() const
    {
        QFile noted(m_bin.filePath(QStringLiteral("opened")));
        if (!noted.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(noted.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
};
