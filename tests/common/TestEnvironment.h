#pragma once

#include <QString>
#include <QTemporaryDir>

// A private home for one test: XDG config, data and runtime folders under a temporary directory, so
// tests never touch the user's files and never see each other's.
class TestEnvironment {
public:
    TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString configHome() const { return root() + QStringLiteral("/config"); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString runtimeDir() const { return root() + QStringLiteral("/runtime"); }
    QString documentsDir() const { return root() + QStringLiteral("/documents"); }
    QString downloadsDir() const { return root() + QStringLiteral("/downloads"); }

    // Sets the XDG variables of this process to the folders above; the Documents and Downloads folders are
    // named in the config folder's user-dirs.dirs, where the desktop keeps them.
    void apply() const;

private:
    QTemporaryDir m_dir;
};

// Writes `bytes` to `path`, creating the folders on the way.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Where a test saves the screenshot `name` for review: screenshots/ beside the test's executable, in the
// build folder, from wherever the test was started. Creates the folder.
QString screenshotPath(const QString &name);
