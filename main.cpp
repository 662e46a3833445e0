#include "app/QuilletApp.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuilletPlugin)

int main(int argc, char *argv[])
{
    return QuilletApp::main(argc, argv);
}
