#pragma once

#include "interview/MeetingDocumentImport.h"

#include <QPointer>

class AuthService;

// Meeting documents whose text the cloud extracts: the chosen files are checked and read here, then sent
// one at a time as a form whose only part is the file's bytes under the name "document.<extension>" (the
// user's own file name stays on the device), with the account's bearer token.
class CloudMeetingDocumentImport final : public MeetingDocumentImport {
public:
    static constexpr int requestTimeoutMs = 45'000;
    static constexpr int maxTextCharacters = 100'000;
    static constexpr int maxNameCharacters = 200;

    explicit CloudMeetingDocumentImport(AuthService &auth);

    QCoro::Task<std::expected<QList<MeetingDocument>, QString>> importFiles(QList<MeetingDocument> existing,
                                                                            QList<QUrl> files) override;

    static bool acceptsExtension(const QString &extension);

private:
    QPointer<AuthService> m_auth;
};
