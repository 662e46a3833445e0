#pragma once

#include "permissions/PermissionCardModel.h"
#include "permissions/PermissionSetupResolver.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ClockTimer;
class SettingsWindowController;

// The privacy page: what Quillet reaches into, the live state of the two permission cards (the setup
// window's own resolver, in its repair form) with the way into the setup window, and what happens to
// the user's data. While the page shows, the diagnostics are refreshed once a second.
class SettingsPrivacyState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings workspace")
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QList<PermissionCardModel *> orderedCards READ orderedCards NOTIFY resolutionChanged)
    Q_PROPERTY(bool hasRequired READ hasRequired NOTIFY resolutionChanged)
    Q_PROPERTY(bool showsSetupButton READ showsSetupButton NOTIFY resolutionChanged)
    Q_PROPERTY(bool showsPrivacyLink READ showsPrivacyLink CONSTANT)
    Q_PROPERTY(QString accessTitle READ accessTitle CONSTANT)
    Q_PROPERTY(QString permissionTitle READ permissionTitle CONSTANT)
    Q_PROPERTY(QString dataTitle READ dataTitle CONSTANT)
    Q_PROPERTY(QString setupLabel READ setupLabel CONSTANT)
    Q_PROPERTY(QString audioStatement READ audioStatement CONSTANT)
    Q_PROPERTY(QString searchStatement READ searchStatement CONSTANT)
    Q_PROPERTY(QString privacyLinkLabel READ privacyLinkLabel CONSTANT)
    Q_PROPERTY(QString privacyLinkHint READ privacyLinkHint CONSTANT)
    Q_PROPERTY(QString privacyLinkProblem READ privacyLinkProblem NOTIFY privacyLinkProblemChanged)
public:
    static constexpr qint64 refreshIntervalMs = 1000;

    SettingsPrivacyState(SettingsWindowController &controller, QObject *parent = nullptr);
    ~SettingsPrivacyState() override;

    // The two cards in their declared order, a missing grant first (stable within equal grant states).
    static QList<PermissionSetupCard> orderedCards(const PermissionSetupResolution &resolution);
    static bool hasRequired(const PermissionSetupResolution &resolution);
    // The privacy policy under the product web site; none unless it forms a web address.
    static std::optional<QUrl> privacyPolicyURL(const QString &siteUrl);

    bool shown() const { return m_shown; }
    void setShown(bool shown);
    PermissionSetupResolution resolution() const;
    // What this session limits, from the same diagnostics the setup window reads.
    PermissionSessionFacts sessionFacts() const;
    QList<PermissionCardModel *> orderedCards() const;
    bool hasRequired() const { return hasRequired(resolution()); }
    bool showsSetupButton() const;
    bool showsPrivacyLink() const;
    QString accessTitle() const { return QStringLiteral("What Quillet accesses"); }
    QString permissionTitle() const { return QStringLiteral("Permission"); }
    QString dataTitle() const { return QStringLiteral("Your data"); }
    QString setupLabel() const { return QStringLiteral("Set up permissions"); }
    QString audioStatement() const;
    QString searchStatement() const;
    QString privacyLinkLabel() const { return QStringLiteral("Privacy policy"); }
    QString privacyLinkHint() const { return QStringLiteral("Opens the Quillet privacy policy in your browser"); }
    // Why the last press opened no page, with the address to open by hand; empty otherwise.
    QString privacyLinkProblem() const { return m_privacyLinkProblem; }

    // "Set up permissions": the setup window, repair form, at the card the resolver names.
    Q_INVOKABLE void openSetup();
    // A compact card's "Grant access": the setup window at that card.
    Q_INVOKABLE void openCard(PermissionCardModel *card);
    Q_INVOKABLE void openPrivacyPolicy();

signals:
    void shownChanged();
    void resolutionChanged();
    void privacyLinkProblemChanged();
    // The policy's page did not open, again or for the first time: its line under the link is to be brought into
    // sight.
    void privacyLinkFailed();

private:
    void refresh();
    void updateCards();

    SettingsWindowController &m_controller;
    PermissionCardModel *m_screenCard = nullptr;
    PermissionCardModel *m_accessibilityCard = nullptr;
    ClockTimer *m_timer = nullptr;
    bool m_shown = false;
    QString m_privacyLinkProblem;
};
