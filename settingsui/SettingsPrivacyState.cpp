/*
 * Drives the privacy page by turning the latest permission diagnostics into the look of two cards.
 * While the page is shown, a timer asks the diagnostics service to refresh; each collection it
 * reports leads to updateCards(), which resolves the facts, updates both card models and announces
 * the change. The getters that depend on permissions resolve afresh when read, so they hold no
 * copy that could go stale. The services come from the controller and may be null, in which case
 * the step is skipped or uses default facts.
 */
#include "settingsui/SettingsPrivacyState.h"

#include "permissions/PermissionCardModel.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "permissions/PermissionSetupWindowController.h"
#include "platform/BrowserLauncher.h"
#include "settingsui/SettingsWindowController.h"
#include "support/Clock.h"

#include <algorithm>

SettingsPrivacyState::SettingsPrivacyState(SettingsWindowController &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_screenCard(
          new PermissionCardModel(PermissionSetupCard::screenAndSystemAudio, PermissionCardLook::Style::compact, this))
    , m_accessibilityCard(
          new PermissionCardModel(PermissionSetupCard::accessibility, PermissionCardLook::Style::compact, this))
{
    if (PermissionDiagnosticsService *diagnostics = m_controller.pages().diagnostics)
        connect(diagnostics, &PermissionDiagnosticsService::collected, this, &SettingsPrivacyState::updateCards);
    // Without a clock there is no timer, and setShown() then only records the flag and announces
    // it.
    if (Clock *clock = m_controller.pages().clock) {
        m_timer = new ClockTimer(*clock, this);
        m_timer->setInterval(refreshIntervalMs);
        connect(m_timer, &ClockTimer::timeout, this, &SettingsPrivacyState::refresh);
    }
    // Gives both cards a look from the facts at hand, without waiting for the first collection.
    updateCards();
}

SettingsPrivacyState::~SettingsPrivacyState() = default;

QList<PermissionSetupCard> SettingsPrivacyState::orderedCards(const PermissionSetupResolution &resolution)
{
    QList<PermissionSetupCard> cards{PermissionSetupCard::screenAndSystemAudio, PermissionSetupCard::accessibility};
    // A card goes ahead only when it lacks its grant and the other has one. With screen granted
    // and accessibility missing, the order becomes accessibility, screen; with both missing or
    // both granted, neither goes ahead and the stable sort keeps the declared order.
    std::stable_sort(cards.begin(), cards.end(), [&](PermissionSetupCard a, PermissionSetupCard b) {
        return !resolution.state(a).isGranted() && resolution.state(b).isGranted();
    });
    return cards;
}

bool SettingsPrivacyState::hasRequired(const PermissionSetupResolution &resolution)
{
    return resolution.state(PermissionSetupCard::screenAndSystemAudio).isGranted() &&
           resolution.state(PermissionSetupCard::accessibility).isGranted();
}

std::optional<QUrl> SettingsPrivacyState::privacyPolicyURL(const QString &siteUrl)
{
    // An empty site address leaves "/privacy", a valid relative URL without scheme or host, so it
    // is refused below and the page shows no link.
    const QUrl url(siteUrl + QStringLiteral("/privacy"), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void SettingsPrivacyState::setShown(bool shown)
{
    // Writing the same value again neither asks for another refresh nor restarts the timer.
    if (m_shown == shown) return;
    m_shown = shown;
    emit shownChanged();
    if (!m_timer) return;
    if (m_shown) {
        // The first tick comes a full interval after the start, so fresh facts are requested right
        // away.
        refresh();
        m_timer->start();
    } else {
        m_timer->stop();
    }
}

PermissionSetupResolution SettingsPrivacyState::resolution() const
{
    const PermissionDiagnosticsService *diagnostics = m_controller.pages().diagnostics;
    // Placeholder facts keep the resolver usable when there is no diagnostics service.
    const PermissionsHelper::Diagnostics facts =
        diagnostics ? diagnostics->diagnostics() : PermissionsHelper::Diagnostics::placeholder();
    const PermissionSetupInput input =
        PermissionSetupInput::from(facts, PermissionsHelper::isTranslocated(), false, false);
    return PermissionSetupResolver::resolve(input, PermissionSetupPresentation::repair, sessionFacts());
}

PermissionSessionFacts SettingsPrivacyState::sessionFacts() const
{
    const PermissionDiagnosticsService *diagnostics = m_controller.pages().diagnostics;
    return diagnostics ? diagnostics->sessionFacts() : PermissionSessionFacts{};
}

QList<PermissionCardModel *> SettingsPrivacyState::orderedCards() const
{
    QList<PermissionCardModel *> models;
    // Hands out the two models made in the constructor, so a new order moves existing objects and
    // creates none.
    for (const PermissionSetupCard card : orderedCards(resolution()))
        models << (card == PermissionSetupCard::screenAndSystemAudio ? m_screenCard : m_accessibilityCard);
    return models;
}

bool SettingsPrivacyState::showsSetupButton() const
{
    const PermissionSetupResolution resolved = resolution();
    // A missing grant is not enough: the resolver must also name a card, the one openSetup()
    // passes to the setup window.
    return !hasRequired(resolved) && resolved.focus.has_value();
}

bool SettingsPrivacyState::showsPrivacyLink() const
{
    return privacyPolicyURL(m_controller.pages().siteUrl).has_value();
}

QString SettingsPrivacyState::audioStatement() const
{
    return QStringLiteral(
        "Audio is transcribed in real time. Quillet does not store meeting recordings on our servers.");
}

QString SettingsPrivacyState::searchStatement() const
{
    return QStringLiteral("Live search runs only when you ask to search or for recent information. It sends your "
                          "question to DuckDuckGo and GitHub, or to Tavily if you've added a Tavily key.");
}

void SettingsPrivacyState::openSetup()
{
    PermissionSetupWindowController *setup = m_controller.pages().permissionSetup;
    if (!setup) return;
    // Resolved again at the press, so the window opens at the card the current facts point to.
    setup->open(PermissionSetupPresentation::repair, resolution().focus);
}

void SettingsPrivacyState::openCard(PermissionCardModel *card)
{
    PermissionSetupWindowController *setup = m_controller.pages().permissionSetup;
    if (!setup || !card) return;
    setup->open(PermissionSetupPresentation::repair, card->card());
}

void SettingsPrivacyState::openPrivacyPolicy()
{
    const std::optional<QUrl> page = privacyPolicyURL(m_controller.pages().siteUrl);
    BrowserLauncher *browser = m_controller.pages().browser;
    if (!page || !browser) return;
    browser->open(*page, this, [this](const BrowserOpenResult &opened) {
        const QString problem = opened ? QString() : opened.error().description();
        // The text is announced only when it differs, and a successful open clears it. The failure
        // signal below is separate because a second failure with the same text must still be
        // reported.
        if (problem != m_privacyLinkProblem) {
            m_privacyLinkProblem = problem;
            emit privacyLinkProblemChanged();
        }
        if (!opened) emit privacyLinkFailed();
    });
}

void SettingsPrivacyState::refresh()
{
    if (PermissionDiagnosticsService *diagnostics = m_controller.pages().diagnostics) diagnostics->refresh();
}

void SettingsPrivacyState::updateCards()
{
    // Resolved once for both cards, so their states and emphasis come from the same facts.
    const PermissionSetupResolution resolved = resolution();
    const PermissionDiagnosticsService *diagnostics = m_controller.pages().diagnostics;
    for (PermissionCardModel *model : {m_screenCard, m_accessibilityCard}) {
        const PermissionSetupCard card = model->card();
        PermissionCardLook::Inputs in;
        in.card = card;
        in.state = resolved.state(card);
        in.emphasis = resolved.emphasis(card);
        in.presentation = PermissionSetupPresentation::repair;
        in.style = PermissionCardLook::Style::compact;
        in.session = sessionFacts();
        if (diagnostics) in.factText = diagnostics->factText(card);
        model->setLook(PermissionCardLook::of(in));
    }
    // Comes after both models have their new look, so a view that reads the order again finds them
    // up to date. It is emitted on each update, even when nothing changed.
    emit resolutionChanged();
}
