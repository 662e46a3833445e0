#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

// One file attached to an answer mode.
struct ModeFileAttachment {
    QUuid id;
    QString name;
    QString storedFilename;
    QDateTime addedAt;
    bool operator==(const ModeFileAttachment &) const = default;
};

// Files attached to answer modes, whose words help recognise speech in meetings of that mode. Reads the
// index under <app data>/ModeFiles once; never writes there.
class ModeFileStore : public QObject {
    Q_OBJECT
public:
    explicit ModeFileStore(QString libraryFolder, QObject *parent = nullptr);

    static ModeFileStore *shared();
    static QString defaultLibraryFolder(); // <app data>/ModeFiles
    // Far above any real index (a few hundred bytes an attached file), which is read whole at start.
    static constexpr qint64 maxIndexBytes = qint64(16) << 20;

    QHash<QString, QList<ModeFileAttachment>> filesByMode() const { return m_filesByMode; }
    QList<ModeFileAttachment> files(const QString &modeId) const { return m_filesByMode.value(modeId); }
    // The attached file's path when it exists; a mode id or file name that would leave the library
    // folder gives nothing.
    std::optional<QString> resolvedPath(const QString &modeId, const ModeFileAttachment &attachment) const;

    static std::optional<QHash<QString, QList<ModeFileAttachment>>> decodeIndex(const QByteArray &json);

private:
    QString m_libraryFolder;
    QHash<QString, QList<ModeFileAttachment>> m_filesByMode;
};
