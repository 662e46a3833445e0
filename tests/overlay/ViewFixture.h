#pragma once

#include "TestEnvironment.h"
#include "TestWaits.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// One QML view in a window of its own: built from QML text that imports every Quillet module, shown, and saved as a
// PNG under screenshots/ for review.
struct ViewFixture {
    // Any view of any folder may be under test.
    static constexpr const char *allModules =
        "import Quillet.Platform\nimport Quillet.Settings\nimport Quillet.Account\nimport Quillet.Overlay\n"
        "import Quillet.Rendering\nimport Quillet.Records\nimport Quillet.Permissions\nimport Quillet.Interview\n"
        "import Quillet.App\nimport Quillet.Chat\n";
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QString error;

    ViewFixture(const QByteArray &qml, const QVariantMap &properties = {})
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\n") + allModules + qml,
                          QUrl(QStringLiteral("qrc:/tests/View.qml")));
        if (!component.isReady()) {
            error = component.errorString();
            return;
        }
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!root) {
            error = component.errorString();
            return;
        }
        window.setColor(QColor(30, 32, 36));
        root->setParentItem(window.contentItem());
        window.resize(root->size().toSize());
        window.setFlags(Qt::Window | Qt::FramelessWindowHint);
        window.show();
    }
    ~ViewFixture()
    {
        root.reset(); // before the engine and the window
    }
    bool ready() { return root && QTest::qWaitForWindowExposed(&window); }
    // By object name, among QObject children and among visual children (view delegates have no QObject parent).
    QQuickItem *find(const QString &name) const { return find(root.get(), name); }
    static QQuickItem *find(QQuickItem *item, const QString &name)
    {
        if (auto *found = item->findChild<QQuickItem *>(name)) return found;
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == name) return child;
            if (auto *found = find(child, name)) return found;
        }
        return nullptr;
    }
    QPoint centreOf(const QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // The window painted once more: what a screen grab reads is on the display.
    static bool framePainted(QQuickWindow &window)
    {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        return swapped.wait(scaledWaitMs(5000));
    }
    bool save(const QString &name) { return window.grabWindow().save(screenshotPath(name)); }
};
