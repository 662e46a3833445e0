/*
 * Builds the services around the central state from one account fixture and gathers them in
 * `services`, ready to hand to an AppState. Stores come first, then the clients that use them, and
 * all timed services share the fixture's service clock.
 */
#pragma once

#include "AccountFixture.h"

#include "account/UsageSessionReporter.h"
#include "app/AppState.h"
#include "app/CaptureSolveServices.h"
#include "assist/CloudAssistClient.h"
#include "assist/LiveSearchService.h"
#include "assist/ServerCapabilities.h"
#include "interview/InterviewCoordinator.h"
#include "knowledge/KnowledgeStore.h"
#include "settings/ModeFileStore.h"
#include "settings/ModeStore.h"
#include "transcription/MeetingTranscriptionService.h"

#include <QTemporaryDir>

// The services the central state talks to, over an account fixture (the in-process cloud stand-in), on
// the fixture's service clock.
struct AppStateServices {
    // The fixture must outlive this object. Its relaunch() replaces the services dereferenced
    // here, so call it before constructing this, not after. `services` is filled by position: a
    // new field in AppState::Services needs its value at the same place in this list.
    explicit AppStateServices(AccountFixture &account, SystemAudioCaptureFactory captureFactory = {})
        : modes(*account.defaults)
        , modeFiles(modeFilesFolder.path())
        , capabilities(*account.defaults)
        , cloudAssist(*account.auth, account.network, account.serviceClock, capabilities)
        , liveSearch(*account.settings, account.network)
        , usage(*account.auth, modes, *account.defaults, account.network, account.reachability, account.serviceClock)
        , meeting(*account.auth, *account.settings, account.reachability, account.serviceClock,
                  std::move(captureFactory))
        , interviews(*account.auth, account.serviceClock)
        , knowledge(modeFilesFolder.filePath("Knowledge"), account.serviceClock)
        , services{
              *account.auth, *account.settings, modes,     cloudAssist, liveSearch, capabilities, usage,
              meeting,       interviews,        modeFiles, screen,      knowledge,  nullptr,      account.serviceClock}
    {
    }

    // Declared first because `modeFiles` and `knowledge` take paths inside it; being destroyed
    // last, it deletes the folder only once both stores are gone.
    QTemporaryDir modeFilesFolder;
    ModeStore modes;
    ModeFileStore modeFiles;
    ServerCapabilities capabilities;
    CloudAssistClient cloudAssist;
    LiveSearchService liveSearch;
    UsageSessionReporter usage;
    MeetingTranscriptionService meeting;
    InterviewCoordinator interviews;
    // The screen as a test scripts it: set the members to answer as the test needs.
    CaptureSolveServices screen;
    KnowledgeStore knowledge;
    // Stays last, since it is initialised from the members above.
    AppState::Services services;
};
