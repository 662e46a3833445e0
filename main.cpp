#include "app/QuilletApp.h"

int main(int argc, char *argv[])
{
    return QuilletApp::main(argc, argv);
}
