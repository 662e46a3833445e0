#pragma once

class AuthService;
class Clock;
class CloudAssistClient;
class FileRevealer;
class InterviewCoordinator;
class KnowledgeStore;
class LiveSearchService;
class MeetingTranscriptionService;
class ModeFileStore;
class ModeStore;
class ServerCapabilities;
class SettingsStore;
class UsageSessionReporter;
struct CaptureSolveServices;

// The services the central state and its parts talk to; they outlive it.
struct AppServices {
    AuthService &auth;
    SettingsStore &settings;
    ModeStore &modes;
    CloudAssistClient &cloudAssist;
    LiveSearchService &liveSearch;
    ServerCapabilities &capabilities;
    UsageSessionReporter &usage;
    MeetingTranscriptionService &meeting;
    InterviewCoordinator &interviews;
    ModeFileStore &modeFiles;
    CaptureSolveServices &screen;
    KnowledgeStore &knowledge;
    FileRevealer *revealer; // none in tests
    Clock &clock;
};
