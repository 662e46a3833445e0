#pragma once

#include "support/CancelToken.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <expected>
#include <optional>

class QNetworkAccessManager;

// One document downloaded from a web address the user typed, read as UTF-8 text.
namespace RemoteDocumentImporter {

// A larger body is refused rather than read into memory.
constexpr qint64 maxBodyBytes = 10 * 1024 * 1024;
constexpr int timeoutMs = 60'000;

struct ImportError {
    enum class Kind { downloadFailed, invalidURL, empty, cancelled } kind;
    QString message; // for downloadFailed
    QString description() const;
};

struct Downloaded {
    QString name; // the address's last path component without extension, "web-import" when there is none
    QString text; // trimmed, never empty
};

// Trims the text and turns a GitHub file page into its raw file. Only an address whose scheme, as typed,
// begins with "http" passes: "HTTPS://…", "ftp://…" and one without a scheme ("example.com/a.md") do not.
std::optional<QUrl> normalizeURLString(const QString &text);

QCoro::Task<std::expected<Downloaded, ImportError>> downloadText(QNetworkAccessManager &network, QUrl url,
                                                                 CancelToken token = {});

} // namespace RemoteDocumentImporter
