// quillet-devcloud: the local stand-in of the cloud service, for development runs and out-of-process tests.
// Prints "listening on http://127.0.0.1:<port>" as its first line, then serves until SIGTERM or SIGINT.

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/SpeechRecognizer.h"
#include "devcloud/StandardRoutes.h"
#include "devcloud/UpdateRoutes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    // Only async-signal-safe work here: the event loop reads the pipe and quits.
    const char byte = 1;
    if (::write(signalPipe[1], &byte, 1) < 0) {
    }
}

bool quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillet-devcloud"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the Quillet cloud service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(portOption);
    const QCommandLineOption recogniseOption(
        QStringLiteral("recognise-speech"),
        QStringLiteral("Transcribe the speech-to-text stream with the local recogniser instead of scripted lines."));
    parser.addOption(recogniseOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    QTextStream err(stderr);
    if (!portOk || port > 65535) {
        err << "invalid --port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    if (!quitOnSignals(app)) {
        err << "cannot install signal handlers" << Qt::endl;
        return 1;
    }

    devcloud::DevCloudServer server;
    devcloud::installStandardRoutes(server);
    if (parser.isSet(recogniseOption)) {
        // Checked once here, so that a missing model is said at start and not at every connection.
        if (!devcloud::SpeechRecognizer().isValid()) {
            err << "cannot load the speech recogniser's model from " << devcloud::SpeechRecognizer::defaultModelDir()
                << " (scripts/setup-deps.sh installs pocketsphinx-en-us)" << Qt::endl;
            return 1;
        }
        server.findChild<devcloud::STTStreamState *>()->recognise = true;
    }
    if (!server.listen(quint16(port))) {
        err << "cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "listening on " << server.baseUrl() << Qt::endl;
    // The public half of the key its update feed is signed with, for a development app to trust.
    out << "update feed key " << devcloud::updateFeedPublicKey().toBase64() << Qt::endl;
    return app.exec();
}
