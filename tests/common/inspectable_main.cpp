#include "InspectionServer.h"

#include "app/AppDelegate.h"
#include "app/QuilletApp.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuilletPlugin)

// The app as shipped, plus the inspection socket that process-level tests read.
int main(int argc, char *argv[])
{
    return QuilletApp::main(argc, argv, [](AppDelegate &delegate) {
        const QString socketPath = qEnvironmentVariable("QUILLET_INSPECT_SOCKET");
        if (!socketPath.isEmpty()) new InspectionServer(socketPath, &delegate);
    });
}
