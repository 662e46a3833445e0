#include "interview/DocumentFileReader.h"

#include "support/RegularFile.h"

#include <QFileInfo>

namespace {

const QString chooseRegularText = QStringLiteral("Choose regular document files.");

// A link is not a regular file here: what is read is the file chosen, never what a link points at.
QString failure(const QString &name, const RegularFile::ReadError &error)
{
    if (error.notAFile())
        return RegularFile::notAFile(QStringLiteral("“%1”").arg(name), error.entry) + QStringLiteral(". ") +
               chooseRegularText;
    return QStringLiteral("The file “%1” could not be read: %2.").arg(name, error.description());
}

} // namespace

namespace DocumentFileReader {

std::expected<QList<DocumentFile>, QString> read(const QList<MeetingDocument> &existing, const QList<QUrl> &files)
{
    using RegularFile::Links;
    QList<DocumentFile> read;
    QList<qint64> sizes;
    for (const QUrl &url : files) {
        if (!url.isLocalFile()) return std::unexpected(chooseRegularText);
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        const QString name = info.fileName();
        const RegularFile::Entry seen = RegularFile::look(path, Links::refuse);
        if (!seen.isRegular()) return std::unexpected(failure(name, {path, seen, seen.error}));

        QList<qint64> withThis = sizes;
        withThis.append(seen.size);
        if (auto valid = MeetingDocumentPolicy::validate(existing, withThis); !valid)
            return std::unexpected(valid.error().description());

        // One byte past the limit is enough to fail the size check: memory stays bounded.
        auto bytes = RegularFile::read(path, MeetingDocumentPolicy::maxFileBytes + 1, Links::refuse);
        if (!bytes) return std::unexpected(failure(name, bytes.error()));
        withThis.last() = bytes->size();
        if (auto valid = MeetingDocumentPolicy::validate(existing, withThis); !valid)
            return std::unexpected(valid.error().description());

        sizes = withThis;
        read.append({name, info.suffix().toLower(), *std::move(bytes)});
    }
    return read;
}

} // namespace DocumentFileReader
