#include "InspectionServer.h"

#include "app/AppDelegate.h"
#include "app/QuilletApp.h"
#include "devcloud/UpdateRoutes.h"

// The development app, plus the inspection socket that process-level tests read; it trusts the cloud
// stand-in's update feed.
int main(int argc, char *argv[])
{
    QuilletApp::Options options;
    options.onLaunched = [](AppDelegate &delegate) {
        const QString socketPath = qEnvironmentVariable("QUILLET_INSPECT_SOCKET");
        if (!socketPath.isEmpty()) new InspectionServer(socketPath, &delegate);
    };
    options.updatePublicKey = devcloud::updateFeedPublicKey();
    options.development = true; // the tests point it at the stand-in
    options.buildNumber = QStringLiteral("dev");
    return QuilletApp::main(argc, argv, options);
}
