#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

// The chat's QML components on their own, each test file in qml/ built from the linked modules.
class ChatComponentsSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_chat_components, ChatComponentsSetup)

#include "tst_chat_components.moc"
