/*
 * Gives a test a complete settings controller with its own account, updater, diagnostics and
 * counters. Members are built top to bottom after the AccountFixture base, and later ones hold
 * references to earlier ones, so their order matters. The controller comes last because it takes
 * nearly all the others.
 */
#pragma once

#include "../permissions/FakePermissionProbe.h"
#include "AccountFixture.h"

#include "devcloud/UpdateRoutes.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "platform/UpdateController.h"
#include "settingsui/SettingsWindowController.h"

#include <QVersionNumber>

// The settings workspace's controller over a signed-out account on the in-process cloud stand-in, with
// an updater checking the stand-in's signed feed and diagnostics from a fake probe.
struct SettingsFixture : AccountFixture {
    MainWindowController window{*settings, *auth, clock};
    OverlayNavigation navigation{window, *settings};
    // Looked up by type among the children of cloud; a test changes the offered version through
    // it.
    devcloud::UpdateFeedState *feed = cloud.findChild<devcloud::UpdateFeedState *>();
    UpdateController updater{network, clock, [this] { return QUrl(cloud.baseUrl() + "/updates/feed.json"); },
                             QVersionNumber::fromString(QStringLiteral(QUILLET_VERSION)),
                             devcloud::updateFeedPublicKey()};
    FakePermissionProbe probe;
    PermissionDiagnosticsService diagnostics{probe, [] { return true; }};
    int welcomeShown = 0;
    int manualChecksPrepared = 0;
    SettingsWindowController controller{{*auth, *settings, navigation, window, [this] { ++welcomeShown; }},
                                        {&updater, [this] { ++manualChecksPrepared; }, &diagnostics, nullptr, &browser,
                                         &clock, QStringLiteral("https://quillet.app"),
                                         QStringLiteral(QUILLET_VERSION)}};

    // The navigation is constructed from the window, so the window can be given it only
    // afterwards.
    SettingsFixture() { window.setNavigation(&navigation); }
};
