#include "app/QuilletApp.h"

#include "app/AppDelegate.h"
#include "app/IncomingUrl.h"
#include "platform/BrowserLauncher.h"
#include "platform/LibsecretStore.h"
#include "platform/NetworkReachability.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/UserDefaults.h"
#include "settings/APIKeysStorage.h"
#include "settings/KeychainStorage.h"
#include "settings/SettingValues.h"
#include "support/Clock.h"
#include "support/Logging.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QNetworkAccessManager>

namespace QuilletApp {

int main(int argc, char *argv[], const Options &options)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillet"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quillet, the assistant for live interviews and meetings."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("A quillet:// link to open."),
                                 QStringLiteral("[url]"));
#ifdef QUILLET_DEVELOPMENT
    const QCommandLineOption cloudUrl(
        QStringLiteral("cloud-url"),
        QStringLiteral("Use this cloud address (API and sign-in page) as the built-in one "
                       "for this run."),
        QStringLiteral("address"));
    parser.addOption(cloudUrl);
#endif
    parser.process(application);
#ifdef QUILLET_DEVELOPMENT
    if (parser.isSet(cloudUrl)) CloudConfig::overrideBuiltInAddresses(parser.value(cloudUrl));
#endif

    // Before anything else: a second copy hands its URL (or a plain "come forward") to the running one
    // and leaves without creating any window, tray item or state.
    InstanceMessage message;
    if (!parser.positionalArguments().isEmpty()) message.url = parser.positionalArguments().constFirst();
    SingleInstance instance(SingleInstance::defaultSocketPath());
    switch (instance.claim(message.encode())) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::failed:
        qCWarning(lcApp) << "running without single-instance forwarding";
        break;
    case SingleInstance::Role::primary:
        break;
    }

    UserDefaults defaults(UserDefaults::defaultFilePath());
    LibsecretStore secretStore;
    KeychainStorage keychain(secretStore, defaults);
    keychain.makeShared();
    APIKeysStorage apiKeys(keychain, defaults);
    QNetworkAccessManager network;
    SystemNetworkReachability reachability;
    DesktopBrowserLauncher browser;
    AppDelegate delegate(
        {defaults, keychain, apiKeys, network, reachability, browser, Clock::system(), options.updatePublicKey});

    QObject::connect(&instance, &SingleInstance::messageReceived, &delegate, [&delegate](const QByteArray &line) {
        const auto received = InstanceMessage::decode(line);
        if (!received) return;
        if (received->url)
            delegate.handleIncomingUrl(*received->url);
        else
            delegate.applicationShouldHandleReopen();
    });
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &delegate,
                     [&delegate] { delegate.requestTermination(); });

    delegate.applicationDidFinishLaunching();
    if (message.url) delegate.handleIncomingUrl(*message.url);
    if (options.onLaunched) options.onLaunched(delegate);
    return application.exec();
}

} // namespace QuilletApp
