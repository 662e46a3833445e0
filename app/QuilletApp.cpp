#include "app/QuilletApp.h"

#include "app/AppDelegate.h"
#include "app/QuilletAppAction.h"
#include "overlay/MainWindowController.h"
#include "permissions/PermissionsHelper.h"
#include "platform/BrowserLauncher.h"
#include "platform/DisplayProbe.h"
#include "platform/IncomingUrl.h"
#include "platform/LibsecretStore.h"
#include "platform/NetworkReachability.h"
#include "platform/OpenGLRendererProbe.h"
#include "platform/PlatformPluginCatalog.h"
#include "platform/PlatformPluginChoice.h"
#include "platform/SceneGraphChoice.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/UserDefaults.h"
#include "settings/APIKeysStorage.h"
#include "settings/KeychainStorage.h"
#include "settings/SettingValues.h"
#include "support/AppBuild.h"
#include "support/Clock.h"
#include "support/Logging.h"
#include "support/ScaledClock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QNetworkAccessManager>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace QuilletApp {

namespace {

// What the command line takes, for the program that starts and for one that only answers --help or --version.
struct CommandLine {
    QCommandLineParser parser;
    const QCommandLineOption action{
        QStringLiteral("action"),
        QStringLiteral("Have the running Quillet carry out an action, for a key bound in the desktop's own "
                       "shortcut settings. One of: %1.")
            .arg(QuilletAppAction::names().join(QStringLiteral(", "))),
        QStringLiteral("name")};
    // Only a development program takes these; what a package installs never does.
    const QCommandLineOption cloudUrl{QStringLiteral("cloud-url"),
                                      QStringLiteral("Use this cloud address (API and sign-in page) as the built-in "
                                                     "one for this run."),
                                      QStringLiteral("address")};
    const QCommandLineOption updateKey{
        QStringLiteral("update-key"),
        QStringLiteral("Trust update feeds signed with this Ed25519 public key (Base64 of its 32 bytes) for this "
                       "run, in place of the release key."),
        QStringLiteral("key")};
    const QCommandLineOption clockRate{
        QStringLiteral("clock-rate"),
        QStringLiteral("Run the app's clock this many times faster (timers, retries, the meeting's time): a "
                       "long meeting in less time."),
        QStringLiteral("rate")};

    explicit CommandLine(bool development)
    {
        parser.setApplicationDescription(QStringLiteral("Quillet, the assistant for live interviews and meetings."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("A quillet:// link to open."),
                                     QStringLiteral("[url]"));
        parser.addOption(action);
        if (development) parser.addOptions({cloudUrl, updateKey, clockRate});
    }
};

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
}

// --help and --version are answered without a display: the windowed application cannot start without one.
bool onlyAsksForHelpOrVersion(int argc, char *argv[])
{
    static const QByteArrayList answered{"-h", "--help", "-?", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc; ++i)
        if (answered.contains(QByteArray(argv[i]))) return true;
    return false;
}

} // namespace

int main(int argc, char *argv[], const Options &options)
{
    AppBuild::setNumber(options.buildNumber);
    if (onlyAsksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        nameApplication();
        CommandLine commandLine(options.development);
        commandLine.parser.process(core); // prints the answer and leaves
        return 0;
    }
    // One heap for every thread, before any thread exists: the capture, the voice model, the QML loader
    // and the network each kept a heap of their own, with its free pages, about 3 MB in all while
    // listening; they allocate little and seldom at once, so sharing one costs no measurable time.
    // MALLOC_ARENA_MAX, when set, still decides.
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 1);
    // Before the application exists: the platform plugin is picked when it is made, and Qt aborts making it
    // when it can open none of the displays its plugins need.
    const auto platform = PlatformPluginChoice::Environment::fromProcess(argc, argv);
    if (const auto missing = PlatformPluginChoice::missingPluginMessage(
            platform, [&platform] { return PlatformPluginCatalog::installed(platform.pluginFolder); })) {
        std::fprintf(stderr, "quillet: %s\n", missing->constData());
        return 1;
    }
    if (const auto displays = PlatformPluginChoice::displays(platform);
        displays && std::ranges::none_of(*displays, DisplayProbe::opens)) {
        std::fprintf(stderr, "quillet: %s\n",
                     PlatformPluginChoice::noDisplayMessage(*displays, PlatformPluginChoice::unreadDisplay(platform))
                         .constData());
        return 1;
    }
    if (const auto plugin = PlatformPluginChoice::forced(platform)) qputenv("QT_QPA_PLATFORM", *plugin);
    QApplication application(argc, argv);
    nameApplication();
    QApplication::setDesktopFileName(QStringLiteral("quillet"));
    QApplication::setQuitOnLastWindowClosed(false);

    CommandLine commandLine(options.development);
    QCommandLineParser &parser = commandLine.parser;
    const QCommandLineOption &actionOption = commandLine.action;
    const QCommandLineOption &cloudUrl = commandLine.cloudUrl;
    const QCommandLineOption &updateKey = commandLine.updateKey;
    const QCommandLineOption &clockRate = commandLine.clockRate;
    parser.process(application);
    QByteArray updatePublicKey = options.updatePublicKey;
    if (options.development && parser.isSet(cloudUrl)) CloudConfig::overrideBuiltInAddresses(parser.value(cloudUrl));
    if (options.development && parser.isSet(updateKey)) {
        updatePublicKey =
            QByteArray::fromBase64(parser.value(updateKey).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (updatePublicKey.size() != 32) {
            std::fprintf(stderr, "quillet: --update-key takes the Base64 of a 32-byte Ed25519 public key\n");
            return 2;
        }
    }
    if (options.development && parser.isSet(clockRate)) {
        bool valid = false;
        const double rate = parser.value(clockRate).toDouble(&valid);
        if (!valid || rate <= 0 || rate > 1000) {
            std::fprintf(stderr, "quillet: --clock-rate takes a number above 0, up to 1000\n");
            return 2;
        }
        // Static: the app's objects that outlive this function (children of the application) still use it.
        static ScaledClock faster(Clock::system(), rate);
        replaceSystemClock(faster);
    }

    // Before anything else: a second copy hands its action, its URL or a plain "come forward" to the running one
    // and leaves without creating any window, tray item or state.
    std::optional<QuilletAppAction> action;
    if (parser.isSet(actionOption)) {
        action = QuilletAppAction::fromName(parser.value(actionOption));
        if (!action) {
            std::fprintf(stderr, "quillet: unknown action \"%s\"; the actions are: %s\n",
                         qPrintable(parser.value(actionOption)),
                         qPrintable(QuilletAppAction::names().join(QStringLiteral(", "))));
            return 2;
        }
    }
    InstanceMessage message;
    if (!parser.positionalArguments().isEmpty()) message.url = parser.positionalArguments().constFirst();
    SingleInstance instance(SingleInstance::defaultSocketPath());
    switch (instance.claim(action ? action->encode() : message.encode())) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::refused:
        std::fprintf(stderr, "quillet: the running Quillet did not take the request\n");
        return 1;
    case SingleInstance::Role::failed:
        qCWarning(lcApp) << "running without single-instance forwarding";
        break;
    case SingleInstance::Role::primary:
        break;
    }
    qCInfo(lcApp).noquote() << PermissionsHelper::installFactText(PermissionsHelper::Diagnostics::placeholder());

    // Before the first window: where OpenGL would only be a software rasteriser, Qt Quick draws in software.
    if (SceneGraphChoice::choose(SceneGraphChoice::Environment::fromProcess(), [] {
            return OpenGLRendererProbe::rendererFrom(OpenGLRendererProbe::currentFacts());
        }) == SceneGraphChoice::SceneGraph::software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qCInfo(lcApp) << "drawing with the software scene graph: OpenGL here is a software rasteriser";
    }

    UserDefaults defaults(UserDefaults::defaultFilePath());
    LibsecretStore secretStore;
    KeychainStorage keychain(secretStore, defaults);
    keychain.makeShared();
    APIKeysStorage apiKeys(keychain, defaults);
    QNetworkAccessManager network;
    SystemNetworkReachability reachability;
    DesktopBrowserLauncher browser(Clock::system());
    AppDelegate delegate(
        {defaults, keychain, apiKeys, network, reachability, browser, Clock::system(), updatePublicKey});

    const auto perform = [&delegate](const QuilletAppAction &requested) {
        if (requested.shortcut)
            delegate.performMenuAction(*requested.shortcut);
        else
            delegate.mainWindow().hideOverlayByUser();
    };
    QObject::connect(&instance, &SingleInstance::messageReceived, &delegate,
                     [&delegate, perform](const QByteArray &line) {
                         if (const auto requested = QuilletAppAction::decode(line)) return perform(*requested);
                         const auto received = InstanceMessage::decode(line);
                         if (!received) return;
                         if (received->url)
                             delegate.handleIncomingUrl(*received->url);
                         else
                             delegate.applicationShouldHandleReopen();
                     });
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &delegate,
                     [&delegate] { delegate.requestTermination(AppDelegate::TerminationKind::forced); });

    delegate.applicationDidFinishLaunching();
    if (message.url) delegate.handleIncomingUrl(*message.url);
    if (action) perform(*action); // nothing was running to hand it to: this copy carries it out
    if (options.onLaunched) options.onLaunched(delegate);
    return application.exec();
}

} // namespace QuilletApp
