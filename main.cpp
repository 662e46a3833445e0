#include "app/QuilletApp.h"

int main(int argc, char *argv[])
{
    QuilletApp::Options options;
    // The build decides per program: the build tree's program is a development one unless the build is a
    // release; the program a package installs never is (CMakeLists.txt).
    options.development = QUILLET_DEVELOPMENT_PROGRAM;
    options.buildNumber = QStringLiteral(QUILLET_BUILD_NUMBER);
    return QuilletApp::main(argc, argv, options);
}
