/*
 * Checks the settings workspace, from pure text and selection functions up to page states driven
 * through a whole controller. Table tests read rows by column name with QFETCH; the others build a
 * fixture, act on it and read back state. The tab tests follow one path: a request is stored as a
 * raw string in the settings, a workspace takes it or leaves it, and the test checks both the
 * selection and what remains stored. Results that arrive through the event loop are awaited with
 * QTRY macros or signal spies.
 */
#include "SettingsFixture.h"

#include "permissions/PermissionActions.h"
#include "permissions/PermissionSetupModel.h"
#include "settingsui/CheckForUpdatesViewModel.h"
#include "settingsui/ModesGuide.h"
#include "settingsui/QuickGuide.h"
#include "settingsui/SettingsAccountState.h"
#include "settingsui/SettingsFormState.h"
#include "settingsui/SettingsPrivacyState.h"
#include "settingsui/SettingsTab.h"
#include "settingsui/SettingsWorkspaceState.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using Tab = SettingsTab::Tab;
using AudioCapture = PermissionsHelper::AudioCapture;
using ScreenGrab = PermissionsHelper::ScreenGrab;

// The profile rows carry optional strings as test columns, which QTest stores by metatype. Keeping
// them optional lets a row tell a missing name from an empty one.
Q_DECLARE_METATYPE(std::optional<QString>)

class SettingsUiTest : public QObject {
    Q_OBJECT
private slots:
    // A slot ending in _data is not a test itself: QTest calls it to fill the table for its
    // namesake, so the two names must change together.
    void tabsTexts_data();
    void tabsTexts();
    void tabsRawValuesAndNormalisation();
    void guardedSelection_data();
    void guardedSelection();
    void pendingStep_data();
    void pendingStep();
    void openerStoresTheTabForItsPage_data();
    void openerStoresTheTabForItsPage();
    void workspaceTakesAndClearsPendingTabs();
    void requestMeantForTheSettingsPageSurvivesTheModesPage();
    void formStateMovesOldKeysAndKeepsNoKeyText();

    void profileTexts_data();
    void profileTexts();
    void statusAndVersionTexts();
    void createAccountOpensOnlyWebAddresses_data();
    void createAccountOpensOnlyWebAddresses();
    void signOutThenInAgainFromTheAccountPage();
    void failedSignInSaysWhy();
    void manualUpdateCheckFollowsTheUpdater();

    void privacyCardsOrder_data();
    void privacyCardsOrder();
    void privacyCardsAgreeWithTheSetupWindow_data();
    void privacyCardsAgreeWithTheSetupWindow();
    void privacyRefreshesOnlyWhileShown();
    void privacyTextsAndLink();

    void quickGuideContents();
    void modesGuideListsTheSelectableTypes();
};

// The raw name is what gets stored as a pending request, while title, icon and subtitle are for
// display. They are independent: GettingStarted is stored as "gettingStarted" but titled
// "General", so a title can change without making stored requests unreadable.
void SettingsUiTest::tabsTexts_data()
{
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("home") << Tab::Home << "home"
                          << "Scheduled meetings"
                          << "calendar"
                          << "Browse scheduled meetings by date";
    QTest::newRow("general") << Tab::GettingStarted << "gettingStarted"
                             << "General"
                             << "gearshape"
                             << "Check your setup and learn the essentials";
    QTest::newRow("account") << Tab::Account << "account"
                             << "Account"
                             << "person.crop.circle"
                             << "Sign in to your Quillet account";
    QTest::newRow("guide") << Tab::Assist << "assist"
                           << "Quick guide"
                           << "play.rectangle"
                           << "Learn how to use Quillet, from setup to saved meetings";
    QTest::newRow("modes") << Tab::Modes << "modes"
                           << "Modes"
                           << "square.3.layers.3d"
                           << "Learn how each meeting type helps you";
    QTest::newRow("knowledge") << Tab::Knowledge << "knowledge"
                               << "Knowledge"
                               << "book"
                               << "Resume, documents, and custom answers";
    QTest::newRow("privacy") << Tab::Privacy << "privacy"
                             << "Privacy & Permissions"
                             << "lock.shield"
                             << "Permissions and what Quillet sees";
}

void SettingsUiTest::tabsTexts()
{
    QFETCH(Tab, tab);
    QFETCH(QString, raw);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    QFETCH(QString, subtitle);
    QCOMPARE(SettingsTab::rawValue(tab), raw);
    // Reading must undo writing: Tab::Home is written as "home", and "home" must give Tab::Home
    // again.
    QCOMPARE(SettingsTab::fromRawValue(raw), std::optional<Tab>(tab));
    QCOMPARE(SettingsTab::title(tab), title);
    QCOMPARE(SettingsTab::icon(tab), icon);
    QCOMPARE(SettingsTab::subtitle(tab), subtitle);
}

void SettingsUiTest::tabsRawValuesAndNormalisation()
{
    const QList<Tab> all = SettingsTab::allCases();
    QCOMPARE(all.size(), 7);
    QCOMPARE(all.first(), Tab::Home);
    QCOMPARE(all.last(), Tab::Privacy);
    // Lookup is exact, with no trimming or case folding. The name "audio" is refused here although
    // it is valid as an advanced section, as checked at the end of this test.
    for (const char *unknown : {"Home", " home", "home ", "", "audio"})
        QCOMPARE(SettingsTab::fromRawValue(unknown), std::nullopt);
    for (const Tab tab : all) {
        // The general and knowledge tabs are shown as the guide. Normalising twice must give the
        // same result as once: Knowledge becomes Assist, and Assist stays Assist, so a caller need
        // not know whether a tab was already normalised.
        const Tab expected = tab == Tab::GettingStarted || tab == Tab::Knowledge ? Tab::Assist : tab;
        QCOMPARE(SettingsTab::normalize(tab), expected);
        QCOMPARE(SettingsTab::normalize(SettingsTab::normalize(tab)), expected);
    }
    QCOMPARE(SettingsAdvancedSection::fromRawValue("audio"), std::optional<QString>("audio"));
    QCOMPARE(SettingsAdvancedSection::fromRawValue("Audio"), std::nullopt);
}

// Before onboarding is complete, Modes and Knowledge are refused and the current page stays. A new
// user on Privacy who asks for Knowledge therefore remains on Privacy and is not sent to Assist,
// which is where normalising Knowledge would lead.
void SettingsUiTest::guardedSelection_data()
{
    QTest::addColumn<Tab>("current");
    QTest::addColumn<Tab>("requested");
    QTest::addColumn<bool>("onboarded");
    QTest::addColumn<Tab>("expected");
    QTest::newRow("onboarded: any page") << Tab::Assist << Tab::Modes << true << Tab::Modes;
    QTest::newRow("new user: modes refused") << Tab::Assist << Tab::Modes << false << Tab::Assist;
    QTest::newRow("new user: knowledge refused") << Tab::Privacy << Tab::Knowledge << false << Tab::Privacy;
    QTest::newRow("new user: home") << Tab::Assist << Tab::Home << false << Tab::Home;
    QTest::newRow("new user: privacy") << Tab::Assist << Tab::Privacy << false << Tab::Privacy;
    QTest::newRow("new user: account") << Tab::Assist << Tab::Account << false << Tab::Account;
    QTest::newRow("new user: guide") << Tab::Account << Tab::Assist << false << Tab::Assist;
}

void SettingsUiTest::guardedSelection()
{
    QFETCH(Tab, current);
    QFETCH(Tab, requested);
    QFETCH(bool, onboarded);
    QFETCH(Tab, expected);
    QCOMPARE(SettingsWorkspaceState::guardedSelection(current, requested, onboarded), expected);
}

// Here raw is the stored request, hostsModes marks the workspace that is the modes page, and
// onAppearance separates a page just coming up from one already on screen. The result clear says
// whether the stored request is used up. It is false when nothing waits or when the request
// belongs to the other kind of page.
void SettingsUiTest::pendingStep_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<Tab>("current");
    QTest::addColumn<bool>("hostsModes");
    QTest::addColumn<bool>("onboarded");
    QTest::addColumn<bool>("onAppearance");
    QTest::addColumn<Tab>("selected");
    QTest::addColumn<bool>("clear");
    QTest::newRow("nothing waits") << "" << Tab::Assist << false << true << false << Tab::Assist << false;
    QTest::newRow("privacy while shown") << "privacy" << Tab::Assist << false << true << false << Tab::Privacy << true;
    // The request is normalised on its way in, so the workspace lands on Assist and never selects
    // Knowledge itself.
    QTest::newRow("knowledge becomes the guide")
        << "knowledge" << Tab::Account << false << true << false << Tab::Assist << true;
    QTest::newRow("same page: cleared, unchanged")
        << "account" << Tab::Account << false << true << false << Tab::Account << true;
    // Raw names are case-sensitive, so "Privacy" names no tab. It is cleared all the same, since
    // no page could ever take it and it would otherwise stay stored.
    QTest::newRow("unknown name: cleared") << "Privacy" << Tab::Assist << false << true << false << Tab::Assist << true;
    // The two kinds of page divide the requests between them: the settings page leaves "modes"
    // alone, and the modes page leaves "privacy" alone. Clearing in either case would lose the
    // request before the right page opens.
    QTest::newRow("modes is the modes page's")
        << "modes" << Tab::Privacy << false << true << false << Tab::Privacy << false;
    QTest::newRow("modes page leaves privacy")
        << "privacy" << Tab::Modes << true << true << false << Tab::Modes << false;
    QTest::newRow("modes page takes modes") << "modes" << Tab::Modes << true << false << true << Tab::Modes << true;
    // These last two rows differ only in onAppearance. On a page already shown, the new-user guard
    // refuses Modes and Assist stays; on a page that is just appearing, the same request is
    // accepted. Both use the request up.
    QTest::newRow("new user, shown: modes refused, cleared")
        << "modes" << Tab::Assist << true << false << false << Tab::Assist << true;
    QTest::newRow("new user, appearing: modes taken")
        << "modes" << Tab::Assist << true << false << true << Tab::Modes << true;
}

void SettingsUiTest::pendingStep()
{
    QFETCH(QString, raw);
    QFETCH(Tab, current);
    QFETCH(bool, hostsModes);
    QFETCH(bool, onboarded);
    QFETCH(bool, onAppearance);
    QFETCH(Tab, selected);
    QFETCH(bool, clear);
    // The function only returns a decision from its arguments and applies nothing, so these rows
    // need neither settings nor a controller.
    const SettingsWorkspaceState::PendingStep step =
        SettingsWorkspaceState::pendingStep(raw, current, hostsModes, onboarded, onAppearance);
    QCOMPARE(step.selected, selected);
    QCOMPARE(step.clear, clear);
}

void SettingsUiTest::openerStoresTheTabForItsPage_data()
{
    QTest::addColumn<std::optional<Tab>>("tab");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<OverlayNavigation::Destination>("destination");
    QTest::newRow("no tab: the guide") << std::optional<Tab>() << "assist" << OverlayNavigation::Destination::Settings;
    QTest::newRow("privacy") << std::optional<Tab>(Tab::Privacy) << "privacy"
                             << OverlayNavigation::Destination::Settings;
    // The opener stores the tab as asked, without normalising it. "knowledge" stays "knowledge" in
    // the settings and turns into the guide only when a workspace takes it.
    QTest::newRow("knowledge: the settings page")
        << std::optional<Tab>(Tab::Knowledge) << "knowledge" << OverlayNavigation::Destination::Settings;
    QTest::newRow("modes: its own page") << std::optional<Tab>(Tab::Modes) << "modes"
                                         << OverlayNavigation::Destination::Modes;
    // The meetings page takes no tab, so none is left waiting for a later opening.
    QTest::newRow("home: the meetings page, nothing waits")
        << std::optional<Tab>(Tab::Home) << "" << OverlayNavigation::Destination::Meetings;
}

void SettingsUiTest::openerStoresTheTabForItsPage()
{
    QFETCH(std::optional<Tab>, tab);
    QFETCH(QString, pending);
    QFETCH(OverlayNavigation::Destination, destination);
    SettingsFixture f;
    f.controller.open(Tab::Account, QStringLiteral("audio"));
    QCOMPARE(f.welcomeShown, 1); // signed out: the welcome window, and nothing stored
    QCOMPARE(f.settings->pendingSettingsTab(), QString());

    QVERIFY(f.signIn());
    // Without an old value in place, the home row would pass even if open() never touched the
    // setting. With it, an expected empty string means that open() removed the old request.
    f.settings->setPendingSettingsTab(QStringLiteral("home")); // a stale request
    f.controller.open(tab, QStringLiteral("audio"));
    QCOMPARE(f.settings->pendingSettingsTab(), pending);
    QCOMPARE(f.settings->pendingAdvancedSection(), QStringLiteral("audio"));
    // destinationFor() needs an actual tab, so the row without one is checked with Assist, the
    // same default that open() stores for it.
    QCOMPARE(SettingsWindowController::destinationFor(tab.value_or(Tab::Assist)), destination);
    QCOMPARE(f.welcomeShown, 1);
    QVERIFY(!f.controller.isVisible()); // no overlay window here
    QVERIFY(!f.controller.presentDocumentPicker(QStringLiteral("Attach"), {}, [](const QList<QUrl> &) {}));

    // Callers (menus, shortcuts, views) go through the opener: the workspace opens once the caller returned.
    f.settings->setPendingSettingsTab(QString());
    // The name is not stored during this call but on a later turn of the event loop, which
    // QTRY_COMPARE runs. The setting is emptied first because the privacy row has already left
    // "privacy" there, and the wait would then prove nothing.
    f.controller.openNamed(QStringLiteral("privacy"));
    QCOMPARE(f.settings->pendingSettingsTab(), QString());
    QTRY_COMPARE(f.settings->pendingSettingsTab(), QStringLiteral("privacy"));
}

void SettingsUiTest::workspaceTakesAndClearsPendingTabs()
{
    SettingsFixture f;
    // Stored before any workspace exists, as happens when a request is made while the settings
    // page is closed. The workspace meets it in appear().
    f.settings->setPendingSettingsTab(QStringLiteral("gettingStarted"));
    SettingsWorkspaceState workspace;
    workspace.setController(&f.controller);
    workspace.setOnboardingComplete(true);
    QCOMPARE(workspace.selectedTab(), Tab::Assist);
    QCOMPARE(workspace.title(), QStringLiteral("Settings"));
    QVERIFY(workspace.showsSegmentedControl());

    workspace.appear();
    QCOMPARE(workspace.selectedTab(), Tab::Assist); // the general page is shown as the guide
    // The selection was Assist before appear() as well, so the emptied setting is the real
    // evidence that the request was taken.
    QCOMPARE(f.settings->pendingSettingsTab(), QString());

    f.settings->setPendingSettingsTab(QStringLiteral("privacy")); // a request while shown switches in place
    QCOMPARE(workspace.selectedTab(), Tab::Privacy);
    QCOMPARE(f.settings->pendingSettingsTab(), QString());
    // A name that fits no tab leaves the selection on Privacy, yet the request is still used up,
    // as the pendingStep() table demands.
    f.settings->setPendingSettingsTab(QStringLiteral("no such page"));
    QCOMPARE(workspace.selectedTab(), Tab::Privacy);
    QCOMPARE(f.settings->pendingSettingsTab(), QString());

    workspace.choose(Tab::Account);
    QCOMPARE(workspace.selectedTab(), Tab::Account);
    QStringList segments;
    // The entries come as QVariants, each wrapping a SettingsTabEntry. The switcher offers four of
    // the seven tabs; the meetings, general and modes tabs are not among them.
    for (const QVariant &entry : workspace.segmentTabs())
        segments << entry.value<SettingsTabEntry>().title;
    QCOMPARE(segments, QStringList({"Quick guide", "Knowledge", "Privacy & Permissions", "Account"}));
    // Modes is the overlay's own modes page, not one of the switcher's: no choice here leads there or takes the
    // switcher away.
    QVERIFY(f.signIn());
    // The user is signed in and onboarded at this point, so the refusal comes from the switcher
    // and not from the new-user guard. The later checks confirm that the choice neither stored a
    // request nor moved the overlay.
    workspace.choose(Tab::Modes);
    QCOMPARE(workspace.selectedTab(), Tab::Account);
    QVERIFY(workspace.showsSegmentedControl());
    QCOMPARE(f.settings->pendingSettingsTab(), QString());
    QCOMPARE(f.navigation.destination(), OverlayNavigation::Destination::Assistant);

    workspace.setActive(false); // taken off screen: requests are left for the next workspace
    f.settings->setPendingSettingsTab(QStringLiteral("privacy"));
    QCOMPARE(workspace.selectedTab(), Tab::Account);
    QCOMPARE(f.settings->pendingSettingsTab(), QStringLiteral("privacy"));

    SettingsWorkspaceState modes;
    modes.setController(&f.controller);
    modes.setHostsModes(true);
    // Hosting the modes page fixes the selection at once, before appear() is called and with no
    // request for it.
    QCOMPARE(modes.selectedTab(), Tab::Modes);
    QCOMPARE(modes.title(), QStringLiteral("Modes"));
    QVERIFY(!modes.showsSegmentedControl());
}

// The modes page is shown and a banner asks for the privacy page: the request reaches the settings
// page that opens next, instead of being swallowed by the modes page on its way out.
void SettingsUiTest::requestMeantForTheSettingsPageSurvivesTheModesPage()
{
    SettingsFixture f;
    QVERIFY(f.signIn());
    SettingsWorkspaceState modes;
    modes.setController(&f.controller);
    modes.setHostsModes(true);
    modes.setOnboardingComplete(true);
    // The page has to be on screen for this test: only then does it react to a request at the
    // moment it is stored, which is when it could wrongly take it.
    modes.appear();

    // This stores "privacy" while the modes page is still active. For that pair pendingStep()
    // keeps Modes and returns clear as false, so the string survives.
    f.controller.open(Tab::Privacy);
    QCOMPARE(modes.selectedTab(), Tab::Modes);
    QCOMPARE(f.settings->pendingSettingsTab(), QStringLiteral("privacy"));

    // A second workspace plays the page that opens next. It takes the request in its own appear(),
    // and only then does the setting become empty.
    SettingsWorkspaceState settingsPage;
    settingsPage.setController(&f.controller);
    settingsPage.setOnboardingComplete(true);
    settingsPage.appear();
    QCOMPARE(settingsPage.selectedTab(), Tab::Privacy);
    QCOMPARE(f.settings->pendingSettingsTab(), QString());
}

void SettingsUiTest::formStateMovesOldKeysAndKeepsNoKeyText()
{
    SettingsFixture f;
    const QString secret = QStringLiteral("tvly-very-secret-key");
    // The old entry has a leading blank and a trailing newline. The checks below expect the key
    // without them, both in the input and in the stored setting, so the move has to trim.
    f.defaults->setValue(QStringLiteral("com.quillet.apikey.tavily_api_key"), QString(" " + secret + "\n"));
    SettingsFormState form;
    QSignalSpy tavily(&form, &SettingsFormState::tavilyKeyInputChanged);
    QSignalSpy github(&form, &SettingsFormState::githubTokenInputChanged);
    form.load(*f.settings);
    // Each input signals once per load, and the token input does so even though it stays empty. A
    // view that waits for the signal is thus told in both cases.
    QCOMPARE(tavily.size(), 1);
    QCOMPARE(github.size(), 1);
    // The first load moves the old key into the secret store and lands it in its input.
    QCOMPARE(form.tavilyKeyInput(), secret);
    QCOMPARE(form.githubTokenInput(), QString());
    // The move has to delete the old entry too; a copy alone would leave the key readable in the
    // plain defaults.
    QVERIFY(!f.defaults->contains(QStringLiteral("com.quillet.apikey.tavily_api_key")));
    QCOMPARE(f.settings->tavilyAPIKey(), std::optional<QString>(secret));
    // Nothing a view can read carries the key.
    for (int i = 0; i < form.metaObject()->propertyCount(); ++i)
        QVERIFY(!form.metaObject()->property(i).read(&form).toString().contains(secret));
}

void SettingsUiTest::profileTexts_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<QString>("title");
    QTest::addColumn<std::optional<QString>>("subtitle");
    const std::optional<QString> none;
    QTest::newRow("name and e-mail") << std::optional<QString>("Ada") << std::optional<QString>("ada@x.io") << "Ada"
                                     << std::optional<QString>("ada@x.io");
    // Without a name the e-mail moves up into the title, and the subtitle is then absent so that
    // the same address is not shown twice.
    QTest::newRow("e-mail only") << none << std::optional<QString>("ada@x.io") << "ada@x.io" << none;
    QTest::newRow("neither") << none << none << "Signed in" << none;
    // Only a missing name falls back to the e-mail. A name that is present but empty is kept,
    // giving an empty title with the address below it.
    QTest::newRow("empty name counts") << std::optional<QString>("") << std::optional<QString>("ada@x.io") << ""
                                       << std::optional<QString>("ada@x.io");
    QTest::newRow("name only") << std::optional<QString>("Ada") << none << "Ada" << none;
}

void SettingsUiTest::profileTexts()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, email);
    QFETCH(QString, title);
    QFETCH(std::optional<QString>, subtitle);
    QCOMPARE(SettingsAccountState::profileTitle(name, email), title);
    QCOMPARE(SettingsAccountState::profileSubtitle(name, email), subtitle);
}

void SettingsUiTest::statusAndVersionTexts()
{
    // Whether a status is an error is read from its wording: "error" is found inside a sentence
    // whatever its case. Changing a message can therefore change how it is classified.
    QVERIFY(SettingsAccountState::isErrorText("Network ERROR while signing in"));
    QVERIFY(SettingsAccountState::isErrorText("An Error occurred"));
    QVERIFY(!SettingsAccountState::isErrorText("Signed out"));
    QCOMPARE(SettingsAccountState::versionText("1.4.2"), QStringLiteral("Version 1.4.2"));
    // An empty version still gives a full label, with a dash where the number would be.
    QCOMPARE(SettingsAccountState::versionText(""), QStringLiteral("Version \u2014"));
}

void SettingsUiTest::createAccountOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << "https://quillet.example"
                           << "https://quillet.example/register";
    QTest::newRow("http with a path") << "http://quillet.example/app"
                                      << "http://quillet.example/app/register";
    QTest::newRow("script") << "javascript:alert(1)//"
                            << "";
    QTest::newRow("file") << "file:///home/user"
                          << "";
    QTest::newRow("no scheme") << "quillet.example"
                               << "";
    QTest::newRow("ftp") << "ftp://quillet.example"
                         << "";
    // The scheme is fine here, but a blank cannot be part of a host name, so the address as a
    // whole is invalid.
    QTest::newRow("blanks") << "https://quillet example"
                            << "";
}

void SettingsUiTest::createAccountOpensOnlyWebAddresses()
{
    QFETCH(QString, web);
    QFETCH(QString, opened);
    const std::optional<QUrl> url = SettingsAccountState::createAccountURL(web);
    // A missing URL is turned into an empty string to match the way the rows write it.
    QCOMPARE(url ? url->toString() : QString(), opened);

    SettingsFixture f;
    f.browser.visit = false;
    f.settings->setCloudWebURL(web);
    // createAccount() works from the resolved address, which need not be the string just stored.
    // The expected page is therefore computed from resolvedCloudWebURL() and not taken from the
    // row. If that gives no URL, the expected text is empty and the browser must have opened
    // nothing.
    SettingsAccountState account(f.controller);
    account.createAccount();
    const QString expected =
        SettingsAccountState::createAccountURL(f.settings->resolvedCloudWebURL()).value_or(QUrl()).toString();
    QCOMPARE(f.browser.openedPage.toString(), expected);
}

void SettingsUiTest::signOutThenInAgainFromTheAccountPage()
{
    SettingsFixture f;
    QVERIFY(f.signIn());
    SettingsAccountState account(f.controller);
    QVERIFY(account.isLoggedIn());
    // The title follows the order used in the profile rows: display name, then e-mail, then the
    // fixed "Signed in".
    QCOMPARE(account.profileTitle(), f.auth->displayName().value_or(f.auth->email().value_or("Signed in")));
    // Showing the page triggers a health request to the cloud. It is sent asynchronously, hence
    // the wait for it to show up among the recorded requests.
    account.appear();
    QTRY_COMPARE(f.cloud.requests("GET", "/health").size() > 0, true);

    QSignalSpy status(&account, &SettingsAccountState::statusChanged);
    account.signOut();
    QVERIFY(account.isBusy());
    account.signOut(); // a second press while busy does nothing
    QVERIFY(f.advanceUntil([&] { return !account.isBusy(); }));
    QCOMPARE(account.statusMessage(), QStringLiteral("Signed out"));
    QVERIFY(!account.statusIsError());
    QVERIFY(!account.isLoggedIn());
    // A single logout request shows that the second press was dropped and not queued until the
    // first had finished.
    QCOMPARE(f.cloud.requests("POST", "/v1/auth/logout").size(), 1);

    // Status 202 means accepted but not finished in HTTP. The sign-in has to cope with that answer
    // from the completion endpoint and still end with the user signed in.
    f.cloud.script({.method = "POST", .path = "/v1/auth/mac/complete", .status = 202});
    account.signInWithBrowser();
    QVERIFY(account.isBusy());
    // Starting a new attempt removes the "Signed out" left by the previous action, so an old
    // result is not shown beside a running one.
    QCOMPARE(account.statusMessage(), QString());
    QVERIFY(QTest::qWaitFor([&] { return !f.browser.callback.isEmpty(); }, 10000));
    QVERIFY(f.deliverCallback(f.browser.callback).has_value());
    QVERIFY(f.advanceUntil([&] { return !account.isBusy(); }));
    QVERIFY(account.isLoggedIn());
    QCOMPARE(account.statusMessage(), QStringLiteral("Signed in as %1.").arg(f.auth->signedInLabel()));
}

// The sign-in page did not open: the page gives its address while the attempt waits for it, then the
// attempt's end.
void SettingsUiTest::failedSignInSaysWhy()
{
    SettingsFixture f;
    f.browser.starts = false;
    SettingsAccountState account(f.controller);
    account.signInWithBrowser();
    // The message appears while the attempt is still running, so a status text alone does not mean
    // that the page is idle again.
    QTRY_VERIFY(!account.statusMessage().isEmpty());
    QVERIFY(account.isBusy());
    // The address is parsed back out of the message and compared with the page the browser was
    // asked for. The wording must therefore stay in the form addressToOpenByHand() can read; if it
    // does not, the failing text is printed.
    const auto byHand = BrowserOpenError::addressToOpenByHand(account.statusMessage());
    QVERIFY2(byHand, qPrintable(account.statusMessage()));
    QCOMPARE(byHand->address, f.browser.openedPage.toString());
    // Cancelling ends the attempt. The busy state drops and the outcome replaces the message that
    // held the address.
    f.browserSignIn->cancelPendingSignIn();
    QVERIFY(f.advanceUntil([&] { return !account.isBusy(); }));
    QVERIFY(!account.isLoggedIn());
    QCOMPARE(account.statusMessage(), QStringLiteral("Sign in was cancelled."));
}

void SettingsUiTest::manualUpdateCheckFollowsTheUpdater()
{
    // The model also has to work with no updater and no prepare callback: it offers no check, and
    // asking for one is harmless.
    CheckForUpdatesViewModel none(nullptr, {});
    QVERIFY(!none.canCheckForUpdates());
    none.checkForUpdates(); // nothing to start

    SettingsFixture f;
    // The offered version must be higher than the running QUILLET_VERSION, or the updater would
    // find nothing new and no prompt would appear.
    f.feed->version = QStringLiteral("99.0.0");
    CheckForUpdatesViewModel updates(&f.updater, [&f] { ++f.manualChecksPrepared; });
    QVERIFY(updates.canCheckForUpdates());
    updates.checkForUpdates();
    // The prepare callback has already run when checkForUpdates() returns, while the answer from
    // the feed is still to come.
    QCOMPARE(f.manualChecksPrepared, 1);
    QVERIFY(!updates.canCheckForUpdates()); // the check runs
    QTRY_VERIFY(f.updater.promptVisible());
    QCOMPARE(f.updater.promptTitle(), QStringLiteral("Quillet 99.0.0 is available"));
    QVERIFY(!updates.canCheckForUpdates()); // the prompt is up
    // A press while the prompt is up must do nothing at all: the callback count stays at one, and
    // so does the number of feed requests checked at the end.
    updates.checkForUpdates();
    QCOMPARE(f.manualChecksPrepared, 1);
    f.updater.dismiss();
    QVERIFY(updates.canCheckForUpdates());
    QCOMPARE(f.cloud.requests("GET", "/updates/feed.json").size(), 1);
}

// A missing permission moves its card ahead of a granted one, so with only the shortcut missing
// accessibility comes first. When both are granted or both are missing, the standard order holds,
// with the screen and audio card in front. The setup button is expected in each row that lacks
// something.
void SettingsUiTest::privacyCardsOrder_data()
{
    QTest::addColumn<AudioCapture>("audio");
    QTest::addColumn<bool>("shortcut");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("setupButton");
    QTest::newRow("both granted") << AudioCapture::available << true
                                  << QStringList{"screenAndSystemAudio", "accessibility"} << false;
    QTest::newRow("shortcut missing") << AudioCapture::available << false
                                      << QStringList{"accessibility", "screenAndSystemAudio"} << true;
    QTest::newRow("both missing") << AudioCapture::noMonitor << false
                                  << QStringList{"screenAndSystemAudio", "accessibility"} << true;
}

void SettingsUiTest::privacyCardsOrder()
{
    QFETCH(AudioCapture, audio);
    QFETCH(bool, shortcut);
    QFETCH(QStringList, order);
    QFETCH(bool, setupButton);
    // The parts are put together by hand because the shortcut state has to come from the row,
    // while the diagnostics in SettingsFixture report it as present every time.
    AccountFixture account;
    MainWindowController window{*account.settings, *account.auth, account.clock};
    OverlayNavigation navigation{window, *account.settings};
    FakePermissionProbe probe;
    probe.facts = {audio, ScreenGrab::x11};
    PermissionDiagnosticsService diagnostics{probe, [shortcut] { return shortcut; }};
    // Updater, browser and clock are null here and the site address and version are empty, so
    // ordering the cards must not depend on them.
    SettingsWindowController controller{{*account.auth, *account.settings, navigation, window, {}},
                                        {nullptr, {}, &diagnostics, nullptr, nullptr, nullptr, {}, {}}};
    SettingsPrivacyState privacy(controller);
    // The spy has to exist before refresh(), or a signal sent early would be missed. The cards are
    // read only after it has fired, since before that they do not reflect the probed facts.
    QSignalSpy changed(&privacy, &SettingsPrivacyState::resolutionChanged);
    diagnostics.refresh();
    QTRY_VERIFY(!changed.isEmpty());
    QStringList shown;
    for (const PermissionCardModel *card : privacy.orderedCards())
        shown << card->cardId();
    QCOMPARE(shown, order);
    QCOMPARE(privacy.showsSetupButton(), setupButton);
    QCOMPARE(privacy.hasRequired(), !setupButton);
    for (const PermissionCardModel *card : privacy.orderedCards())
        QVERIFY(card->compact());
}

// The page and the setup window read the same facts: the same badge and the same fact line on each card,
// whatever the session lacks.
void SettingsUiTest::privacyCardsAgreeWithTheSetupWindow_data()
{
    QTest::addColumn<AudioCapture>("audio");
    QTest::addColumn<ScreenGrab>("screen");
    QTest::addColumn<QString>("screenBadge");
    // Each row takes away one thing, and the badge names the feature that suffers: Capture & Solve
    // without screenshots, Listen without sound. Both appear on the same card, because it covers
    // screen and audio together.
    QTest::newRow("no screenshot portal")
        << AudioCapture::available << ScreenGrab::unavailable << "Required for Capture & Solve";
    QTest::newRow("no sound server") << AudioCapture::serverUnreachable << ScreenGrab::x11 << "Required for Listen";
}

void SettingsUiTest::privacyCardsAgreeWithTheSetupWindow()
{
    QFETCH(AudioCapture, audio);
    QFETCH(ScreenGrab, screen);
    QFETCH(QString, screenBadge);
    SettingsFixture f;
    f.probe.facts = {audio, screen};
    SettingsPrivacyState privacy(f.controller);
    QSignalSpy changed(&privacy, &SettingsPrivacyState::resolutionChanged);
    f.diagnostics.refresh();
    QTRY_VERIFY(!changed.isEmpty());
    // The setup model needs an actions object although no button is pressed here. The actions that
    // take a callback answer at once with an empty result, so none is left waiting.
    struct : PermissionActions {
        void openSoundSettings(PermissionActionDone done) override { done({}); }
        void openScreenCaptureHelp(PermissionActionDone done) override { done({}); }
        void openShortcutSettings(PermissionActionDone done) override { done({}); }
        void revealApplication() override {}
    } actions;
    // The setup window's model reads the same diagnostics object as the page. A difference below
    // therefore comes from how the two present the facts, not from the facts.
    PermissionSetupModel setup({f.diagnostics, *f.settings, f.clock, actions, {}, {}},
                               PermissionSetupPresentation::repair, std::nullopt);
    QCOMPARE(privacy.sessionFacts(), setup.sessionFacts());
    for (const PermissionCardModel *card : privacy.orderedCards()) {
        // Cards are matched by kind and not by position, because the page reorders its cards when
        // something is missing. Whatever is not the screen and audio card is compared with the
        // accessibility card, so a third kind would need its own branch.
        const PermissionCardModel *inWindow =
            card->card() == PermissionSetupCard::screenAndSystemAudio ? setup.screenCard() : setup.accessibilityCard();
        QCOMPARE(card->badge(), inWindow->badge());
        QCOMPARE(card->factText(), inWindow->factText());
        QCOMPARE(card->showsBadge(), inWindow->showsBadge());
    }
    // The comparisons above would also pass if both sides were wrong in the same way; this one
    // ties the badge to the expected text.
    QCOMPARE(setup.screenCard()->badge(), screenBadge);
}

void SettingsUiTest::privacyRefreshesOnlyWhileShown()
{
    SettingsFixture f;
    SettingsPrivacyState privacy(f.controller);
    // Creating the page state must not probe anything; probing starts when the page is shown.
    QCOMPARE(f.probe.calls, 0);
    privacy.setShown(true); // at once, then once a second
    QTRY_COMPARE(f.probe.calls, 1);
    // One interval on the test clock must bring exactly one more probe. The result comes through
    // the event loop, so each count is awaited before the clock moves again.
    f.clock.advance(SettingsPrivacyState::refreshIntervalMs);
    QTRY_COMPARE(f.probe.calls, 2);
    f.clock.advance(SettingsPrivacyState::refreshIntervalMs);
    QTRY_COMPARE(f.probe.calls, 3);
    privacy.setShown(false);
    f.clock.advance(5 * SettingsPrivacyState::refreshIntervalMs);
    // Waiting for a count of three would succeed at once and could not reveal an extra probe. The
    // short real wait gives one time to arrive, after five intervals in which none is allowed.
    QTest::qWait(50);
    QCOMPARE(f.probe.calls, 3);
    // Showing the page again probes immediately: the count rises to four without any move of the
    // clock.
    privacy.setShown(true);
    QTRY_COMPARE(f.probe.calls, 4);
}

void SettingsUiTest::privacyTextsAndLink()
{
    // The policy address is the site address with "/privacy" added. Text that is not a web address
    // gives no URL, so there is no link to open.
    QCOMPARE(SettingsPrivacyState::privacyPolicyURL("https://quillet.app"),
             std::optional<QUrl>(QUrl("https://quillet.app/privacy")));
    QCOMPARE(SettingsPrivacyState::privacyPolicyURL("not a site"), std::nullopt);
    QCOMPARE(SettingsPrivacyState::privacyPolicyURL("javascript:x//"), std::nullopt);

    SettingsFixture f;
    f.browser.visit = false;
    SettingsPrivacyState privacy(f.controller);
    QCOMPARE(privacy.accessTitle(), QStringLiteral("What Quillet accesses"));
    QCOMPARE(privacy.permissionTitle(), QStringLiteral("Permission"));
    QCOMPARE(privacy.dataTitle(), QStringLiteral("Your data"));
    QCOMPARE(privacy.setupLabel(), QStringLiteral("Set up permissions"));
    QCOMPARE(privacy.audioStatement(),
             QStringLiteral("Audio is transcribed in real time. Quillet does not store meeting recordings on our "
                            "servers."));
    QCOMPARE(privacy.searchStatement(),
             QStringLiteral("Live search runs only when you ask to search or for recent information. It sends your "
                            "question to DuckDuckGo and GitHub, or to Tavily if you've added a Tavily key."));
    QCOMPARE(privacy.privacyLinkHint(), QStringLiteral("Opens the Quillet privacy policy in your browser"));
    // The link is offered because the fixture passes a valid site address to the controller; the
    // page opened below is derived from that same address.
    QVERIFY(privacy.showsPrivacyLink());
    privacy.openPrivacyPolicy();
    QCOMPARE(f.browser.openedPage, QUrl("https://quillet.app/privacy"));
}

void SettingsUiTest::quickGuideContents()
{
    const QList<QuickGuideSection> sections = QuickGuide::sections();
    QStringList titles;
    QList<int> counts;
    for (const QuickGuideSection &section : sections) {
        titles << section.title;
        counts << int(section.steps.size());
        // The last step is recognised by its address in the list, so the loops must go by
        // reference. A copied step would have another address and never match.
        for (const QuickGuideStep &step : section.steps)
            QCOMPARE(step.isLast, &step == &section.steps.last());
    }
    QCOMPARE(titles, QStringList({"Three ways to get answers", "Personalise your assistance", "Using Quillet"}));
    QCOMPARE(counts, QList<int>({3, 2, 4}));

    // These lists pin down which steps carry an illustration, a glyph or no feature tag. A new
    // step with one of these traits has to be added here.
    QStringList withAccessory, withGlyph, untagged;
    for (const QuickGuideSection &section : sections)
        for (const QuickGuideStep &step : section.steps) {
            if (step.showsCaptureIllustration) withAccessory << step.title;
            if (step.usesStealthGlyph()) withGlyph << step.title;
            if (step.feature.isEmpty()) untagged << step.title;
        }
    QCOMPARE(withAccessory, QStringList{"Capture & Solve"});
    QCOMPARE(withGlyph, QStringList{"Stealth"});
    QCOMPARE(untagged, QStringList({"Capture & Solve", "Mini"}));

    // Where Ctrl+Return reaches X11 windows only, the Listen step shows the key to bind for every app.
    const auto listenStep = [](bool keysInX11WindowsOnly) {
        // Each call builds a list that is gone when the lambda returns, so the text is returned by
        // value. The index 1 is the position of the Listen step in the first section.
        return QuickGuide::sections(keysInX11WindowsOnly).constFirst().steps.at(1).benefit;
    };
    QVERIFY2(!listenStep(false).contains("--action"), qPrintable(listenStep(false)));
    QVERIFY2(listenStep(true).contains("in an X11 window") && listenStep(true).contains("“quillet --action assist”"),
             qPrintable(listenStep(true)));

    // This reference points into sections, which stays alive and unchanged for the rest of the
    // test.
    const QuickGuideStep &ask = sections[0].steps[0];
    QCOMPARE(ask.benefit, QStringLiteral("Type a question in the input bar and press Enter \u2014 Quillet answers it "
                                         "using the meeting context."));
    // The guide uses typographic apostrophes, so a plain one in the text would fail these checks.
    QVERIFY(sections[0].steps[2].benefit.contains(QStringLiteral("that\u2019s on your screen")));
    QVERIFY(sections[1].steps[0].benefit.contains(QStringLiteral("Quillet\u2019s answers")));
    QCOMPARE(sections[1].steps[1].feature, QStringLiteral("Interview \u00B7 Coding \u00B7 Discussion"));
    // This desktop cannot keep the overlay out of other apps' recordings: the guide does not claim it.
    QVERIFY(sections[2].steps[0].benefit.contains(QStringLiteral("can still show the overlay")));
    // Stealth (on by default) takes the tray item away: the way back named is one that works with it.
    const QString hide = sections[2].steps[2].benefit;
    QVERIFY2(!hide.contains(QStringLiteral("tray")) && hide.contains(QStringLiteral("quillet --action show")),
             qPrintable(hide));
    QCOMPARE(QuickGuide().captureCaption(), QStringLiteral("Drag to select. Release to submit."));
}

void SettingsUiTest::modesGuideListsTheSelectableTypes()
{
    const QList<ModesGuideEntry> entries = ModesGuide::entries();
    // The order is checked as well as the names, because the entries are compared by position.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].name, QStringLiteral("Interview"));
    QCOMPARE(entries[1].name, QStringLiteral("Coding"));
    QCOMPARE(entries[2].name, QStringLiteral("Discussion"));
    QCOMPARE(entries[0].description, QStringLiteral("Prepare spoken answers grounded in the resume and job "
                                                    "description attached to this meeting."));
    QCOMPARE(entries[2].description,
             QStringLiteral("Standups, planning, and team discussions \u2014 concise and collaborative."));
    // Exactly the final entry carries the flag, so adding or reordering types means that it has to
    // move too.
    QCOMPARE(QList<bool>({entries[0].isLast, entries[1].isLast, entries[2].isLast}), QList<bool>({false, false, true}));
}

// Supplies main() with an application object, whose event loop the QTRY macros and waits rely on.
// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(SettingsUiTest)
#include "tst_settingsui.moc"
