#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

namespace devcloud {

class DevCloudServer;

// The stand-in's accounts: one user, browser sign-in attempts, access and refresh tokens that expire on
// the stand-in's own clock, which tests move forward.
class AccountState : public QObject {
    Q_OBJECT
public:
    struct Attempt {
        QString challenge;
        QString code; // set once the sign-in page approved the attempt
    };

    QString userID = QStringLiteral("user-1");
    QString email = QStringLiteral("dev@quillet.local");
    QString name = QStringLiteral("Dev User");
    qint64 accessTokenSeconds = 3600;
    qint64 clockOffsetSeconds = 0;
    // The next refresh is refused as if the account had signed in on another device.
    bool supersedeNextRefresh = false;
    QString supersededMessage;

    QHash<QString, Attempt> attempts;       // by state
    QHash<QString, QDateTime> accessTokens; // token to expiry
    QSet<QString> refreshTokens;
    // The refresh rotates the tokens at once but answers this much later (a slow network on the way back).
    int refreshAnswerDelayMs = 0;
    QSet<QString> tickets; // speech-to-text tickets handed out

    QDateTime now() const { return QDateTime::currentDateTimeUtc().addSecs(clockOffsetSeconds); }
    QJsonObject issueTokens();
    bool isValidAccessToken(const QByteArray &authorization) const;
};

// Health is elsewhere; these are the account, browser sign-in and usage endpoints.
AccountState *installAccountRoutes(DevCloudServer &server);

} // namespace devcloud
