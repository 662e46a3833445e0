#pragma once

#include "AccountFixture.h"

#include "account/UsageSessionReporter.h"
#include "app/AppState.h"
#include "assist/CloudAssistClient.h"
#include "assist/LiveSearchService.h"
#include "assist/ServerCapabilities.h"
#include "settings/ModeStore.h"

// The services the central state talks to, over an account fixture (the in-process cloud stand-in).
struct AppStateServices {
    explicit AppStateServices(AccountFixture &account)
        : modes(*account.defaults)
        , capabilities(*account.defaults)
        , cloudAssist(*account.auth, account.network, account.clock, capabilities)
        , liveSearch(*account.settings, account.network)
        , usage(*account.auth, modes, *account.defaults, account.network, account.reachability, account.clock)
        , services{*account.auth, *account.settings, modes, cloudAssist, liveSearch, capabilities, usage, account.clock}
    {
    }

    ModeStore modes;
    ServerCapabilities capabilities;
    CloudAssistClient cloudAssist;
    LiveSearchService liveSearch;
    UsageSessionReporter usage;
    AppState::Services services;
};
