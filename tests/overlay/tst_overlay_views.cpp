/*
 * Loads small QML scenes into real windows, acts on them with synthesized keys and clicks or the
 * real pointer, and checks what the scenes and the C++ objects behind them report. A test builds
 * its own ViewFixture, confirms ready(), looks items up by objectName and reads their properties.
 * Effects that come with focus, layout, hover or painting are polled with the QTRY macros, while
 * those expected within the same call are compared directly. What outlives a single test is the
 * pointer position, the shared tooltip panel and the message handler, so tests that depend on
 * these set them up themselves and undo the handler afterwards.
 */
#include "AccountFixture.h"
#include "LiveNotesPaneFixture.h"
#include "ViewFixture.h"

#include "overlay/OverlayChromeHeights.h"
#include "overlay/OverlayTheme.h"
#include "overlay/OverlayToolbarLook.h"
#include "overlay/OverlayTooltipPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWheelEvent>

// The view kit and the panes of the overlay, each in a small window of its own, driven with keys and
// the mouse. Screenshots go to screenshots/ beside the test executable.
class TestOverlayViews : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase before the other slots and then runs the rest in declaration
    // order. A slot whose name ends in _data is not a test: it fills the table of rows for the
    // test of the same name, which then runs once per row.
    void initTestCase();
    void questionFieldReturnRules();
    void questionFieldFollowsItsOwner();
    void actionMenuFromTheKeyboard();
    void actionMenuTabAndEscape();
    void dropdownClosesOnOutsideClick();
    void contextMenuFitsItsRowsInsideThePanel_data();
    void contextMenuFitsItsRowsInsideThePanel();
    void toolbarFallsBackToCompact();
    void tooltipFollowsThePointer();
    void intentionalHoverNeedsAnEntry();
    void scrollObserverSeesOnlyTheUser();
    void chromeProbesSumTheirHeights();
    void liveNotesPane();
    void liveNotesPaneOpensOnItsNotes();
    void trustPanel();
    void symbolsKeepTheirColour_data();
    void symbolsKeepTheirColour();
    void viewportBorder_data();
    void viewportBorder();
    void panelRepaintsOnlyWhatChanged();
};

namespace {

// A question field on its own, recording what it reports.
const QByteArray questionFieldScene = R"(
Rectangle {
    width: 360; height: 60; color: OverlayTheme.brandOnyxDark
    property string owned: ""
    property int submits: 0
    property alias field: field
    OverlayQuestionField {
        id: field
        objectName: "field"
        x: 12; y: 18; width: 336; height: 24
        text: parent.owned
        placeholder: "Ask anything…"
        onEdited: text => parent.owned = text
        onSubmitted: parent.submits += 1
    }
}
)";

// A field, a mode button with its dropdown menu and a second button after it in the focus chain.
const QByteArray menuScene = R"(
Rectangle {
    id: scene
    width: 420; height: 260; color: OverlayTheme.brandOnyxDark
    property var log: []
    property alias dropdown: dropdown
    TextField { id: field; objectName: "field"; x: 12; y: 12; width: 200; text: "What is a monad?" }
    OverlayToolbarButton {
        id: modeButton; objectName: "modeButton"
        x: 300; y: 12
        title: "Mode"; symbol: "sparkles"; showsDropdownIndicator: true
        isOpen: dropdown.presented
        onClicked: dropdown.presented = !dropdown.presented
    }
    Button { id: after; objectName: "after"; x: 12; y: 200; text: "After" }
    OverlayDropdown {
        id: dropdown
        host: host; anchorItem: modeButton
        menuWidth: 176; menuHeight: 3 * 28 + 8
        onPresentedChanged: if (!presented) scene.log = scene.log.concat(["closed"])
        onTriggered: itemId => scene.log = scene.log.concat([itemId])
        content: Component {
            OverlayActionMenu {
                objectName: "menu"
                dropdown: scene.dropdown
                items: [
                    OverlayKit.menuItem("general", "General", "sparkles"),
                    OverlayKit.menuItem("coding", "Coding", "doc.text", true, "Answers with code"),
                    OverlayKit.menuItem("sales", "Sales", "list.bullet.rectangle")
                ]
                onDismissRequested: dropdown.dismiss()
            }
        }
    }
    OverlayDropdownHost { id: host; anchors.fill: parent }
}
)";

// Delivers one wheel step straight to the window, synchronously, so the event can live on the
// stack. Only the angle delta is set: dy is in eighths of a degree, 120 being one notch of a
// common mouse, and a negative value moves towards the end of the content. The pixel delta stays
// empty and the phase is NoScrollPhase, as with a plain wheel and not a touchpad.
void wheel(QQuickWindow &window, QPointF at, int dy)
{
    const QPointF global = window.mapToGlobal(at.toPoint());
    QWheelEvent event(at, global, QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&window, &event);
}

} // namespace

// A skip raised here applies to the whole class, so on other platforms none of the tests run and
// none are counted as failed.
void TestOverlayViews::initTestCase()
{
    // The tests activate windows, place them at exact positions and move the real pointer; the
    // offscreen platform, for one, has no window manager to answer such requests.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X display with a window manager");
}

// Follows the round trip between field and owner: a key changes the input, edited writes the new
// text to owned, and the text binding brings it back. Submissions are only counted, so the number
// of accepted Return presses can be read off directly.
void TestOverlayViews::questionFieldReturnRules()
{
    ViewFixture view(questionFieldScene);
    QVERIFY2(view.ready(), qPrintable(view.error));
    view.window.requestActivate();
    // Keys reach the input only when the window has the focus, and the window manager grants that
    // asynchronously, so typing waits for it.
    QTRY_VERIFY(view.window.isActive());
    auto *input = view.find("questionInput");
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(input));
    // The click has to have started editing before the first key, or that key would be lost and
    // the text comparison below would fail.
    QTRY_VERIFY(view.find("field")->property("editing").toBool());

    for (const QChar c : QStringLiteral("Why?"))
        QTest::keyClick(&view.window, c.toLatin1());
    // Reads the owner's copy rather than the input's, which proves that each key was reported
    // through edited.
    QCOMPARE(view.root->property("owned").toString(), "Why?");
    QTest::keyClick(&view.window, Qt::Key_Return);
    QTest::keyClick(&view.window, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&view.window, Qt::Key_Enter, Qt::KeypadModifier);
    // Plain Return, Shift+Return and Enter on the keypad each submit once, which gives 3.
    QCOMPARE(view.root->property("submits").toInt(), 3);
    // Return with Control, Alt or Meta must not submit, so the count stays at 3 after all three
    // presses.
    for (const auto modifier : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        QTest::keyClick(&view.window, Qt::Key_Return, modifier);
    QCOMPARE(view.root->property("submits").toInt(), 3);
    QCOMPARE(input->property("text").toString(), "Why?"); // no line break, nothing lost
    QVERIFY(view.save("question-field"));

    // The field never clears itself: only the owner's write empties it.
    view.root->setProperty("owned", QString());
    // The binding runs inside setProperty, so the input is already empty here without a wait. It
    // also shows that typing has not broken the binding from owned to text.
    QCOMPARE(input->property("text").toString(), QString());
    QTest::keyClick(&view.window, Qt::Key_Return); // an empty field still submits; the owner decides
    QCOMPARE(view.root->property("submits").toInt(), 4);
}

// Covers the other direction: what the field does when its owner writes the text or asks for
// focus, without a key or a click.
void TestOverlayViews::questionFieldFollowsItsOwner()
{
    ViewFixture view(questionFieldScene);
    QVERIFY2(view.ready(), qPrintable(view.error));
    auto *field = view.find("field");
    auto *input = view.find("questionInput");
    view.root->setProperty("owned", QStringLiteral("Tell me about yourself"));
    // Puts the caret after "Tell". Had the next write replaced the text in the input, the caret
    // would normally have moved from 4.
    input->setProperty("cursorPosition", 4);
    view.root->setProperty("owned", QStringLiteral("Tell me about yourself")); // the same text: caret stays
    QCOMPARE(input->property("cursorPosition").toInt(), 4);

    // Focus asked for while the window is not active starts no editing; once it is active, it does.
    field->setProperty("wantsFocus", true);
    // Gives a wrongly started edit the chance to show up before the check that there is none.
    QCoreApplication::processEvents();
    // The window manager may already have activated the new window on its own. In that case
    // editing is allowed to have begun, so the check applies only while the window is inactive.
    if (!view.window.isActive()) QVERIFY(!field->property("editing").toBool());
    view.window.requestActivate();
    // wantsFocus was set once, before activation, and is not set again: the field has to remember
    // the request and act on it when the window becomes active.
    QTRY_VERIFY(field->property("editing").toBool());
}

// Opens the menu with the mouse, walks its three rows with keys and runs one. The scene's log
// takes "closed" whenever presented turns false and the row's id when a row is triggered, so it
// records the order of the two.
void TestOverlayViews::actionMenuFromTheKeyboard()
{
    ViewFixture view(menuScene);
    QVERIFY2(view.ready(), qPrintable(view.error));
    view.window.requestActivate();
    QTRY_VERIFY(view.window.isActive());
    auto *field = view.find("field");
    field->forceActiveFocus();
    // Selects positions 3 to 5 of "What is a monad?", a range away from both ends, so that
    // restoring it can't be confused with a caret at the start or the end or with everything
    // selected.
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, 3), Q_ARG(int, 5));

    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(view.find("modeButton")));
    // The menu comes from a Component and is found only once the dropdown has created it, so the
    // pointer is fetched after this wait.
    QTRY_VERIFY(view.find("menu"));
    QQuickItem *menu = view.find("menu");
    QTRY_VERIFY(menu->hasActiveFocus());
    // Row 1 is "Coding", the one built with true as its fourth argument; the menu starts there and
    // not at the top.
    QCOMPARE(menu->property("activeIndex").toInt(), 1); // the selected row
    QVERIFY(view.find("modeButton")->property("isOpen").toBool());
    QVERIFY(view.save("action-menu-open"));

    // Reads the index anew at each call, because each key below changes it.
    const auto active = [&] { return menu->property("activeIndex").toInt(); };
    QTest::keyClick(&view.window, Qt::Key_Down);
    QCOMPARE(active(), 2);
    QTest::keyClick(&view.window, Qt::Key_Down); // wraps
    // With three rows the index goes from 2 to 0 on Down, and the Up that follows takes it from 0
    // back to 2.
    QCOMPARE(active(), 0);
    QTest::keyClick(&view.window, Qt::Key_Up);
    QCOMPARE(active(), 2);
    // Shift does not take the arrow away from the menu: the step from 2 wraps to 0 as it did
    // without it.
    QTest::keyClick(&view.window, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(active(), 0);
    QTest::keyClick(&view.window, Qt::Key_End);
    QCOMPARE(active(), 2);
    QTest::keyClick(&view.window, Qt::Key_Down, Qt::ControlModifier); // not the menu's
    // Control+Down leaves the index at 2. Had the menu taken the key, it would have wrapped to 0.
    QCOMPARE(active(), 2);
    QTest::keyClick(&view.window, Qt::Key_Home);
    QCOMPARE(active(), 0);

    // Return closes the menu first, then runs the row; the field gets its focus and selection back.
    QTest::keyClick(&view.window, Qt::Key_Return);
    // Row 0 is active after Home, so its id "general" is logged, and "closed" has to stand before
    // it. A row may therefore rely on the menu being shut when its action runs.
    QCOMPARE(view.root->property("log").toStringList(), (QStringList{"closed", "general"}));
    QTRY_VERIFY(field->hasActiveFocus());
    QCOMPARE(field->property("selectionStart").toInt(), 3);
    QCOMPARE(field->property("selectionEnd").toInt(), 5);
    // Closing also removes the menu item from the scene, though not necessarily at once, hence the
    // wait. The menu pointer must not be used after this.
    QTRY_VERIFY(!view.find("menu"));
}

// Opens the dropdown by setting presented instead of clicking the button, so the field holds the
// focus at that moment and is the item the focus has to return to.
void TestOverlayViews::actionMenuTabAndEscape()
{
    ViewFixture view(menuScene);
    QVERIFY2(view.ready(), qPrintable(view.error));
    view.window.requestActivate();
    QTRY_VERIFY(view.window.isActive());
    auto *field = view.find("field");
    auto *dropdown = view.root->property("dropdown").value<QObject *>();

    // Escape: closed, focus back in the field. A field that got shorter keeps focus without the selection.
    field->forceActiveFocus();
    // Positions 10 to 16 cover "monad?", the end of the text. Once the text becomes "Short", with
    // 5 characters, that range no longer exists and can't be restored.
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, 10), Q_ARG(int, 16));
    dropdown->setProperty("presented", true);
    QTRY_VERIFY(view.find("menu") && view.find("menu")->hasActiveFocus());
    field->setProperty("text", QStringLiteral("Short"));
    QTest::keyClick(&view.window, Qt::Key_Escape);
    // presented is false as soon as the key has been handled, while the focus may follow later;
    // that is why only the next check waits.
    QVERIFY(!dropdown->property("presented").toBool());
    QTRY_VERIFY(field->hasActiveFocus());
    QCOMPARE(field->property("selectedText").toString(), QString());

    // Tab: closed, then the focus moves on from where it returned.
    dropdown->setProperty("presented", true);
    QTRY_VERIFY(view.find("menu") && view.find("menu")->hasActiveFocus());
    // The key goes to the menu, which has the focus. It has to close the dropdown, hand the focus
    // back to the field and then move on by one item.
    QTest::keyClick(&view.window, Qt::Key_Tab);
    QVERIFY(!dropdown->property("presented").toBool());
    // Waits until the focus has left the field and rests on some item, since there may be a moment
    // without any focused item in between.
    QTRY_VERIFY(!field->hasActiveFocus() && view.window.activeFocusItem());
    // The expected item is worked out from the field and not from the menu or the mode button: Tab
    // behaves as though it had been pressed in the field.
    QCOMPARE(view.window.activeFocusItem(), field->nextItemInFocusChain(true));
    // One "closed" for Escape and one for Tab, with no row id between or after them: neither key
    // runs a row.
    QCOMPARE(view.root->property("log").toStringList(), (QStringList{"closed", "closed"}));
}

// Checks where the dropdown opens and then closes it in three ways: by its own button, by a click
// elsewhere and by a row. No focus is needed for clicks, so the window is not activated here.
void TestOverlayViews::dropdownClosesOnOutsideClick()
{
    ViewFixture view(menuScene);
    QVERIFY2(view.ready(), qPrintable(view.error));
    auto *dropdown = view.root->property("dropdown").value<QObject *>();
    auto *button = view.find("modeButton");
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(button));
    QTRY_VERIFY(view.find("menu"));
    // Maps the frame to scene coordinates, so it can be compared with the button's edges even
    // though the two have different parents.
    const QRectF frame =
        view.find("dropdownFrame")
            ->mapRectToScene(QRectF(0, 0, view.find("dropdownFrame")->width(), view.find("dropdownFrame")->height()));
    QCOMPARE(frame.top(), button->mapToScene(QPointF(0, button->height())).y() + 8); // below the anchor
    QCOMPARE(frame.right(), button->mapToScene(QPointF(button->width(), 0)).x());    // right edges aligned

    // A click on the presenting button reaches the button (which closes it), not the dismiss area.
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(button));
    // Were the dismiss area to take the press as well, it would close the dropdown and the button
    // would then toggle it open again, and presented would be true here.
    QVERIFY(!dropdown->property("presented").toBool());
    QCOMPARE(view.root->property("log").toStringList(), QStringList{"closed"});

    // A click anywhere else closes it and reaches nothing beneath.
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(button));
    // Needs the dropdown to be open again, because a click outside a closed one would prove
    // nothing.
    QVERIFY(dropdown->property("presented").toBool());
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(view.find("after")));
    QVERIFY(!dropdown->property("presented").toBool());
    QVERIFY(!view.find("after")->hasActiveFocus());

    // A click on a row runs it after closing.
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(button));
    QTRY_VERIFY(view.find("menuRow_sales"));
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(view.find("menuRow_sales")));
    // The three "closed" entries come from the button, the outside click and the row; "sales"
    // stands last because the row runs only after the dropdown has closed.
    QCOMPARE(view.root->property("log").toStringList(), (QStringList{"closed", "closed", "closed", "sales"}));
}

// Points where the menu is asked to open in a 400 by 220 panel. With a margin of 8 the menu must
// stay within x 8 to 392 and y 8 to 212, so the second point leaves 2 pixels below it and the
// third lies outside the limits in both directions.
void TestOverlayViews::contextMenuFitsItsRowsInsideThePanel_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::newRow("top left") << QPointF(20, 20);
    QTest::newRow("near the bottom") << QPointF(40, 210);
    QTest::newRow("bottom right corner") << QPointF(395, 215);
}

// The answer's menu as the kit draws it: as wide as its longest row, nothing cut, a red "Delete", and clear of
// the panel's outline wherever it opens.
void TestOverlayViews::contextMenuFitsItsRowsInsideThePanel()
{
    QFETCH(QPointF, at);
    ViewFixture view(R"(
Rectangle {
    width: 400; height: 220; color: OverlayTheme.brandOnyxDark
    function openAt(x, y) { menu.popup(x, y) }
    OverlayMenu {
        id: menu
        objectName: "menu"
        OverlayMenuItem { objectName: "copy"; text: "Copy" }
        OverlayMenuItem { objectName: "hidden"; text: "A hidden row that is longer than every other one"; visible: false; height: 0 }
        OverlayMenuItem { objectName: "save"; text: "Save this Q&A as my answer" }
        OverlayMenuItem { objectName: "delete"; text: "Delete"; destructive: true }
    }
}
)");
    QVERIFY2(view.ready(), qPrintable(view.error));
    auto *menu = view.root->findChild<QObject *>(QStringLiteral("menu"));
    QVERIFY(menu);
    // A QML function with untyped parameters takes them as QVariant, so both numbers are passed in
    // that form; with another argument type the call would not find the function.
    QVERIFY(QMetaObject::invokeMethod(view.root.get(), "openAt", Q_ARG(QVariant, at.x()), Q_ARG(QVariant, at.y())));
    // opened turns true only when the menu has finished appearing, so size and position are read
    // after that.
    QTRY_VERIFY(menu->property("opened").toBool());

    auto *save = view.find(QStringLiteral("save"));
    QVERIFY(save);
    auto *label = save->property("contentItem").value<QQuickItem *>();
    QVERIFY(label);
    // Two views of the same rule: the label reports no elision, and it is at least as wide as its
    // text asks for.
    QVERIFY2(!label->property("truncated").toBool(), "the longest row is cut");
    QVERIFY(label->width() >= label->implicitWidth());
    const qreal width = menu->property("width").toReal();
    QVERIFY2(width < 320, qPrintable(QString::number(width))); // the hidden row takes no room

    // x and y of the menu are relative to its parent, the root rectangle, which starts at 0,0. The
    // frame can therefore be compared directly with the panel's 400 by 220.
    const QRectF frame(menu->property("x").toReal(), menu->property("y").toReal(), width,
                       menu->property("height").toReal());
    const QRectF inside = QRectF(0, 0, 400, 220).adjusted(8, 8, -8, -8);
    QVERIFY2(
        inside.contains(frame),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));

    auto *deleteLabel = view.find(QStringLiteral("delete"))->property("contentItem").value<QQuickItem *>();
    const QColor red = deleteLabel->property("color").value<QColor>();
    // Accepts any clearly red shade instead of one exact value; the comparison with the "Copy"
    // label below makes sure that the colour is special to the destructive row.
    QVERIFY2(red.red() > 200 && red.green() < 160, qPrintable(red.name()));
    const QColor plain = view.find(QStringLiteral("copy"))
                             ->property("contentItem")
                             .value<QQuickItem *>()
                             ->property("color")
                             .value<QColor>();
    QVERIFY(plain != red);
    // One row of the table is enough for the picture, and since the name is fixed, saving it for
    // each row would overwrite the one before.
    if (QTest::currentDataTag() == QLatin1String("near the bottom"))
        QVERIFY(ViewFixture::framePainted(view.window) && view.save(QStringLiteral("context-menu")));
}

// The same content Component is built in a full and a compact form, and the toolbar's width
// decides which is shown. The later part uses the compact button to check hover and a separate
// button to check the disabled look.
void TestOverlayViews::toolbarFallsBackToCompact()
{
    ViewFixture view(R"(
Rectangle {
    width: 420; height: 90; color: OverlayTheme.brandOnyxDark
    property alias toolbar: toolbar
    OverlayAdaptiveToolbar {
        id: toolbar
        x: 8; y: 8; width: 404
        content: Component {
            Row {
                property bool compact
                spacing: 4
                OverlayToolbarButton { objectName: "listen"; title: "Listen"; symbol: "play.circle"; compact: parent.compact }
                OverlayToolbarButton { title: "Screen"; symbol: "eye.slash"; compact: parent.compact; alwaysShowsCaption: true }
                OverlayToolbarButton { title: "Mode"; caption: "General"; symbol: "sparkles"; showsDropdownIndicator: true; compact: parent.compact }
                OverlayToolbarButton { title: "Clear"; symbol: "xmark"; iconOnly: true; compact: parent.compact }
            }
        }
    }
    OverlayToolbarButton { objectName: "disabled"; x: 8; y: 50; title: "Answer"; symbol: "paperplane.fill"; enabled: false; isOpen: true }
}
)");
    QVERIFY2(view.ready(), qPrintable(view.error));
    auto *toolbar = view.root->property("toolbar").value<QQuickItem *>();
    // 404 pixels are enough for all four buttons with their captions, so the toolbar must not fall
    // back yet.
    QVERIFY(!toolbar->property("compact").toBool());
    QVERIFY(view.save("toolbar-full"));
    // Both forms hold a button named "listen", so a search from the root could return either.
    // Going through the form's name first picks the right one, and since the lookup happens at
    // each call, no stale pointer is kept.
    const auto listen = [&](const char *form) {
        return toolbar->findChild<QQuickItem *>(form)->findChild<QQuickItem *>("listen");
    };
    QVERIFY(listen("fullForm")->findChild<QQuickItem *>("caption")->isVisible());

    // 150 pixels can't hold the captions. The switch is expected at once, without another pass of
    // the event loop, as the direct checks below show.
    toolbar->setWidth(150);
    QVERIFY(toolbar->property("compact").toBool());
    QVERIFY(!listen("compactForm")->findChild<QQuickItem *>("caption")->isVisible());
    QVERIFY(listen("compactForm")->isVisible());
    QVERIFY(!listen("fullForm")->isVisible());
    QVERIFY(view.save("toolbar-compact"));

    // Hovering a compact button: its title as tooltip and the hover surface.
    view.window.setPosition(200, 300);
    // The pointer is placed in screen coordinates below, so the window must have reached its
    // position before mapToGlobal gives a usable answer.
    QTRY_COMPARE(view.window.position(), QPoint(200, 300));
    QQuickItem *compactListen = listen("compactForm");
    // Moves the real pointer, so the hover events come from the X server and arrive later; the
    // results are therefore polled.
    QCursor::setPos(view.window.mapToGlobal(view.centreOf(compactListen)));
    QTRY_VERIFY(OverlayTooltipPanel::shared()->isShowing());
    QCOMPARE(OverlayTooltipPanel::shared()->text(), "Listen");
    QTRY_COMPARE(compactListen->property("look").value<OverlayToolbarLook::SurfaceLook>().fillOpacity, 0.06);
    // The screen corner lies outside the window, whose top left is at 200,300, so the pointer
    // leaves the button.
    QCursor::setPos(0, 0);
    QTRY_VERIFY(!OverlayTooltipPanel::shared()->isShowing());

    // Disabled: no surface even while open, drawn at 40 %.
    auto *disabled = view.find("disabled");
    QCOMPARE(disabled->opacity(), 0.4);
    // isOpen is true on this button, so the background would have a fill if it were enabled. An
    // alpha of 0 shows that disabled wins over open.
    QCOMPARE(disabled->property("background").value<QQuickItem *>()->property("color").value<QColor>().alphaF(), 0.0);
}

// Moves the real pointer over an item with a tooltip, then to one whose text is empty, and finally
// hides the window under it. All views share one tooltip panel, so its state is read from the same
// object throughout.
void TestOverlayViews::tooltipFollowsThePointer()
{
    ViewFixture view(R"(
Rectangle {
    width: 300; height: 120; color: OverlayTheme.brandOnyxDark
    Rectangle {
        objectName: "copy"; x: 40; y: 60; width: 60; height: 24; color: "transparent"
        OverlayHoverHighlight { objectName: "highlight"; anchors.fill: parent; cornerRadius: 6; tooltip: "Copy notes as Markdown" }
    }
    Rectangle {
        objectName: "plain"; x: 180; y: 60; width: 60; height: 24; color: "transparent"
        OverlayTooltipArea { anchors.fill: parent; text: "" }
    }
}
)");
    QVERIFY2(view.ready(), qPrintable(view.error));
    // At y 300 there is space on the screen above the window, which the check that the tooltip
    // sits above its item depends on.
    view.window.setPosition(200, 300);
    QTRY_COMPARE(view.window.position(), QPoint(200, 300));
    OverlayTooltipPanel *panel = OverlayTooltipPanel::shared();
    auto *copy = view.find("copy");

    QCursor::setPos(view.window.mapToGlobal(view.centreOf(copy)));
    QTRY_VERIFY(panel->isShowing());
    QCOMPARE(panel->text(), "Copy notes as Markdown");
    QVERIFY(panel->window() && panel->window()->isVisible());
    QVERIFY(panel->pointsDown()); // room above
    // The tooltip ends 2 pixels above the item. With the window at y 300 and the item at 60, the
    // item's top is 360 and the frame's bottom has to be 358.
    QCOMPARE(panel->frame().bottom() + 2, QRectF(*OverlayTooltipPanel::screenRect(copy)).top());
    QTRY_VERIFY(view.find("highlight")->property("color").value<QColor>().alphaF() > 0.1);
    QVERIFY(ViewFixture::framePainted(view.window));
    // The tooltip has a window of its own, so the picture is cut from the screen. The area runs
    // from 180,230 to 520,430 and holds the 300 by 120 window at 200,300 with 70 pixels above it
    // for the tooltip.
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 180, 230, 340, 200);
    QVERIFY(shot.save(screenshotPath(QStringLiteral("tooltip"))));
    // Its edge stands out from the dark panel it floats over.
    QTRY_VERIFY(panel->window()->isExposed());
    const QImage bubble = panel->window()->grabWindow();
    // Takes the pixel in the leftmost column, about halfway down the bubble, away from its
    // corners. The colour may be partly transparent, so it can't be judged until it is laid over
    // the panel's colour.
    const QColor edge = bubble.pixelColor(0, int(panel->frame().height() - 5) / 2);
    const QColor under = OverlayTheme::brandOnyxDark();
    // Ordinary alpha blending for one channel: an edge value of 1.0 with alpha 0.2 over 0.1 gives
    // 0.2 + 0.08 = 0.28.
    const auto over = [&](qreal top, qreal below) { return top * edge.alphaF() + below * (1 - edge.alphaF()); };
    const QColor seen =
        QColor::fromRgbF(float(over(edge.redF(), under.redF())), float(over(edge.greenF(), under.greenF())),
                         float(over(edge.blueF(), under.blueF())));
    // Compares the blended colour, which is what the eye gets, and not the raw edge; a nearly
    // transparent white would otherwise pass with ease.
    QVERIFY2(OverlayTheme::contrastRatio(seen, under) >= 2.0, qPrintable(seen.name()));

    // Onto a view without a tooltip: gone.
    QCursor::setPos(view.window.mapToGlobal(view.centreOf(view.find("plain"))));
    QTRY_VERIFY(!panel->isShowing());
    QVERIFY(!panel->window()->isVisible());

    // Back on the view, then the window goes away under the pointer: the watchdog removes it.
    QCursor::setPos(view.window.mapToGlobal(view.centreOf(copy)));
    QTRY_VERIFY(panel->isShowing());
    // The pointer does not move here, so there is no ordinary step off the item that would take
    // the tooltip down.
    view.window.hide();
    QTRY_VERIFY(!panel->isShowing());
}

// Hover counts only when the pointer crosses into the area, not when the area appears beneath it.
// The probe handler reports the pointer's place in the scene independently of the item under test.
void TestOverlayViews::intentionalHoverNeedsAnEntry()
{
    // Must come before the window is shown. With the window at 200,320 this point is 60,40 in the
    // scene, inside the hover area that spans 20 to 140 and 20 to 60.
    QCursor::setPos(260, 360);
    ViewFixture view(R"(
Rectangle {
    width: 200; height: 100; color: OverlayTheme.brandOnyxDark
    property int fired: 0
    // Where the scene last saw the pointer, so the test knows a move has arrived before it checks.
    readonly property point pointer: probe.hovered ? probe.point.position : Qt.point(-1, -1)
    HoverHandler { id: probe }
    OverlayIntentionalHover { objectName: "hover"; x: 20; y: 20; width: 120; height: 40; onTriggered: parent.fired += 1 }
}
)");
    QVERIFY2(view.ready(), qPrintable(view.error));
    view.window.setPosition(200, 320);
    QTRY_COMPARE(view.window.position(), QPoint(200, 320));
    // Moves the pointer and waits until the scene reports it at the matching place, or at -1,-1
    // when the point lies outside the window. Returns false if that does not happen in time, so
    // callers wrap it in QVERIFY.
    const auto pointerAt = [&](QPoint global) {
        QCursor::setPos(global);
        const QPointF expected =
            view.window.geometry().contains(global) ? QPointF(global - view.window.position()) : QPointF(-1, -1);
        return QTest::qWaitFor([&] { return view.root->property("pointer").toPointF() == expected; });
    };
    // Shown under the resting pointer, then nudged: nothing.
    QVERIFY(pointerAt({262, 362}));
    QVERIFY(pointerAt({265, 365}));
    // An unchanged count means something only because both moves are known to have reached the
    // scene by now.
    QCOMPARE(view.root->property("fired").toInt(), 0);
    // Out and back in: once; moving on inside: still once.
    QVERIFY(pointerAt({100, 100}));
    // This is 50,40 in the scene, well inside the area. The wait is on fired itself, as the
    // trigger may come some time after the entry.
    QCursor::setPos(250, 360);
    QTRY_COMPARE(view.root->property("fired").toInt(), 1);
    QVERIFY(pointerAt({270, 362}));
    QCOMPARE(view.root->property("fired").toInt(), 1);
}

// Tells the user's scrolling from the program's. The count has to stay at 0 for a write to
// contentY and rise by one each for a drag and for a wheel step.
void TestOverlayViews::scrollObserverSeesOnlyTheUser()
{
    ViewFixture view(R"(
Rectangle {
    width: 200; height: 120; color: OverlayTheme.brandOnyxDark
    property int scrolls: 0
    property alias list: list
    Flickable {
        id: list; objectName: "list"; anchors.fill: parent; contentHeight: 1200; clip: true
        Column { Repeater { model: 40; Text { text: "Line " + index; color: "white" } } }
        TranscriptScrollObserver { flickable: list; onUserScrollStarted: list.parent.scrolls += 1 }
    }
}
)");
    QVERIFY2(view.ready(), qPrintable(view.error));
    auto *list = view.find("list");
    // The content is 1200 high in a view of 120, so 400 leaves room to scroll both ways and
    // neither gesture below is stopped by an end of the list.
    list->setProperty("contentY", 400); // the program's own scrolling
    QCoreApplication::processEvents();
    QCOMPARE(view.root->property("scrolls").toInt(), 0);

    // A drag is one scroll, however many steps it takes.
    QTest::mousePress(&view.window, Qt::LeftButton, {}, QPoint(100, 100));
    // Sixteen moves of 5 pixels, 10 ms apart, bring the pointer from 100 to 20. That is far enough
    // to count as a drag and slow enough to arrive as separate moves.
    for (int y = 95; y >= 20; y -= 5)
        QTest::mouseMove(&view.window, QPoint(100, y), 10);
    QTest::mouseRelease(&view.window, Qt::LeftButton, {}, QPoint(100, 20));
    QTRY_COMPARE(view.root->property("scrolls").toInt(), 1);
    // The list may glide on after the release. The wheel step has to begin a movement of its own,
    // so the first one must have ended.
    QTRY_VERIFY(!list->property("moving").toBool());

    wheel(view.window, QPointF(100, 60), -120);
    QTRY_COMPARE(view.root->property("scrolls").toInt(), 2);
}

// Three probes report the height of the item they sit in to one collector, which adds them up and
// announces each new total.
void TestOverlayViews::chromeProbesSumTheirHeights()
{
    ViewFixture view(R"(
Column {
    width: 200
    property alias heights: heights
    property alias notice: notice
    OverlayChromeHeights { id: heights }
    Rectangle { width: 200; height: 44; OverlayChromeProbe { collector: heights; name: "windowControls" } }
    Rectangle { id: notice; width: 200; height: 30; OverlayChromeProbe { collector: heights; name: "notice" } }
    Rectangle { width: 200; height: 52; OverlayChromeProbe { collector: heights; name: "composer" } }
}
)");
    QVERIFY2(view.ready(), qPrintable(view.error));
    auto *heights = view.root->property("heights").value<OverlayChromeHeights *>();
    // Counts from here on, so the final count of 1 takes for granted that the first total was
    // applied before this point.
    QSignalSpy applied(heights, &OverlayChromeHeights::heightsApplied);
    // 44 + 30 + 52 = 126.
    QTRY_COMPARE(heights->total(), 126.0);
    auto *notice = view.root->property("notice").value<QQuickItem *>();
    notice->setVisible(false);
    notice->setHeight(10); // two changes in one turn, one application
    // The hidden notice adds nothing, whatever its height: 44 + 52 = 96. Had its new height of 10
    // still counted, the total would be 106.
    QTRY_COMPARE(heights->total(), 96.0);
    QCOMPARE(applied.size(), 1);
}

// Takes an open pane from empty to filled and through copy, export, an error, the deletion of a
// note and the close button. The steps build on one another, so their order matters.
void TestOverlayViews::liveNotesPane()
{
    LiveNotesPaneFixture f;
    // Names the fixture's members by reference, in the order it declares them; the list has to
    // follow that order. The fixture stands before the view, so it is destroyed after it and the
    // pointers given to QML stay valid as long as the scene exists.
    auto &[account, notes, clipboard, clock, pane] = f;
    QVERIFY(account.signIn());
    ViewFixture view("LiveNotesPanel { width: 420; height: 260 }",
                     {{"panelState", QVariant::fromValue(&pane)}, {"notes", QVariant::fromValue(&notes)}});
    QVERIFY2(view.ready(), qPrintable(view.error));
    // These signals are declared in QML and have no C++ member to point to, so the spies use the
    // string form. The parameter types in it must match exactly.
    QSignalSpy exports(view.root.get(), SIGNAL(exportRequested(QString)));
    QSignalSpy closes(view.root.get(), SIGNAL(closeRequested()));

    // No notes, no transcript: the empty state, neither Copy nor Export.
    QVERIFY(view.find("emptyState")->isVisible());
    QCOMPARE(view.find("emptyText")->property("text").toString(),
             "Start Listen and Quillet will take bullet-point notes for you.");
    QCOMPARE(view.find("notesStatus")->property("text").toString(), "Meeting ended");
    QVERIFY(!view.find("copyButton")->isVisible());
    QVERIFY(!view.find("exportButton")->isVisible());
    QVERIFY(view.save("live-notes-empty"));

    // With a session active the status line changes from "Meeting ended" to the text about regular
    // updates, which is checked further down.
    notes.setSessionActive(true);
    const QDateTime at = QDateTime::currentDateTime();
    // All three notes carry the same time, so their order comes from the list alone. The mixed
    // case of "Action:" and "decision:" is deliberate input that must come back unchanged from
    // notes().
    notes.appendNotes({MeetingNote{.text = "Action: Send the pricing deck to Dana by Friday", .at = at},
                       MeetingNote{.text = "decision: ship the beta on the 14th", .at = at},
                       MeetingNote{.text = "Budget stays at 40k for the quarter; hiring starts in May", .at = at}});
    QTRY_VERIFY(view.find("notesList")->isVisible());
    QVERIFY(!view.find("emptyState")->isVisible());
    QVERIFY(view.find("copyButton")->isVisible() && view.find("exportButton")->isVisible());
    QCOMPARE(view.find("notesStatus")->property("text").toString(), "Updating about every minute");
    QTRY_VERIFY(view.find("notesList")->property("atYEnd").toBool()); // scrolled to the newest note
    QVERIFY(view.save("live-notes"));

    // Copy: the Markdown on the clipboard, "Copied" for 1.5 s.
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(view.find("copyButton")));
    // clipboard belongs to the fixture, and its contents are compared with what the notes object
    // itself produces, so the wording of the Markdown is not fixed here.
    QCOMPARE(clipboard.contents, notes.markdownBullets());
    QCOMPARE(view.find("copyLabel")->property("text").toString(), "Copied");
    // Moves the fixture's clock forward by the whole reset time, so the label returns to "Copy"
    // without the test waiting for real.
    clock.advance(LiveNotesPanelState::copiedResetMs);
    QCOMPARE(view.find("copyLabel")->property("text").toString(), "Copy");

    // Export opens its menu; a row asks the host for that format.
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(view.find("exportButton")));
    QTRY_VERIFY(view.find("menuRow_markdown"));
    QVERIFY(view.save("live-notes-export-menu"));
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(view.find("menuRow_markdown")));
    QCOMPARE(exports.size(), 1);
    // The row's name ends in its id, "markdown", and the same id arrives as the signal's argument.
    QCOMPARE(exports.at(0).at(0).toString(), "markdown");

    // A failed notes request shows its text in the status line.
    notes.setLastError(QStringLiteral("Notes paused \u2014 retrying"));
    // The session is still active, so the error text has taken precedence over the usual update
    // message.
    QCOMPARE(view.find("notesStatus")->property("text").toString(), "Notes paused \u2014 retrying");

    // A row's context menu deletes that note.
    auto *firstBody = view.find("noteBody");
    QVERIFY(firstBody);
    QTest::mouseClick(&view.window, Qt::RightButton, {}, view.centreOf(firstBody));
    // The search starts two levels above the body so that it covers the part of the tree around
    // the clicked note, where its menu lives, and does not begin at the root.
    QObject *menu = firstBody->parentItem()->parentItem()->findChild<QObject *>("noteMenu");
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(view.save("live-notes-note-menu"));
    QQuickItem *deleteItem = nullptr;
    // Index 1 is the second entry. Its text is compared before the click, so a reordered menu
    // fails there and does not trigger some other action.
    QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, deleteItem), Q_ARG(int, 1)));
    QCOMPARE(deleteItem->property("text").toString(), "Delete");
    QVERIFY(deleteItem->property("destructive").toBool()); // drawn in red
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(deleteItem));
    QTRY_COMPARE(notes.count(), 2);
    QCOMPARE(notes.notes().at(0).text, "decision: ship the beta on the 14th");

    QTest::mouseClick(&view.window, Qt::LeftButton, {}, view.centreOf(view.find("closeButton")));
    QCOMPARE(closes.size(), 1);
}

// Here the notes exist before the pane is created, so the list has to show them on its first
// layout and not in answer to notes being added.
void TestOverlayViews::liveNotesPaneOpensOnItsNotes()
{
    LiveNotesPaneFixture f;
    auto &[account, notes, clipboard, clock, pane] = f;
    QVERIFY(account.signIn());
    notes.setSessionActive(true);
    const QDateTime at = QDateTime::currentDateTime();
    notes.appendNotes({MeetingNote{.text = "Action: Send the pricing deck to Dana by Friday", .at = at},
                       MeetingNote{.text = "Decision: ship the beta on the 14th", .at = at}});
    ViewFixture view("LiveNotesPanel { width: 420; height: 260 }",
                     {{"panelState", QVariant::fromValue(&pane)}, {"notes", QVariant::fromValue(&notes)}});
    QVERIFY2(view.ready(), qPrintable(view.error));
    auto *list = view.find("notesList");
    // Until the list has a height, no row can lie inside it, and the count below would say nothing
    // about scrolling.
    QTRY_VERIFY(list->isVisible() && list->height() > 0);
    // Every note's row lies inside the list's viewport, not scrolled out above it.
    const auto rowsOnScreen = [&] {
        int onScreen = 0;
        for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems()) {
            auto *body = ViewFixture::find(item, QStringLiteral("noteBody"));
            if (!body || !body->isVisible()) continue;
            const QRectF box = body->mapRectToItem(list, body->boundingRect());
            onScreen += box.top() >= 0 && box.bottom() <= list->height();
        }
        return onScreen;
    };
    QTRY_COMPARE(rowsOnScreen(), 2);
    QVERIFY(view.save("live-notes-opened"));
}

// Checks the panel's three rows at rest, then with both audio flags set, and finally in a narrow
// width where the text has to wrap.
void TestOverlayViews::trustPanel()
{
    ViewFixture view("Rectangle { width: 380; height: 240; color: OverlayTheme.brandOnyxDark\n"
                     "  property alias panel: panel\n"
                     "  TrustPanelView { id: panel; x: 12; width: 356 } }");
    QVERIFY2(view.ready(), qPrintable(view.error));
    auto *panel = view.root->property("panel").value<QQuickItem *>();
    QCOMPARE(view.find("trustStatus_0")->property("text").toString(), "Off");
    QCOMPARE(view.find("trustStatus_1")->property("text").toString(), "On request");
    QVERIFY(!view.find("trustStatus_2")->isVisible());
    int dividers = 0;
    // Each row sits in a parent whose first child is its divider. The comparison adds 0 or 1, and
    // the name is checked so that a changed child order can't be counted by mistake.
    for (QQuickItem *row : {view.find("trustRow_0"), view.find("trustRow_1"), view.find("trustRow_2")}) {
        const QQuickItem *divider = row->parentItem()->childItems().at(0);
        dividers += divider->objectName() == "trustDivider" && divider->isVisible();
    }
    QCOMPARE(dividers, 2); // between the rows only
    QVERIFY(view.save("trust-panel"));

    panel->setProperty("meetingListening", true);
    panel->setProperty("systemAudioActive", true);
    // Both flags together give one status: the state, a middle dot and the source of the sound.
    QCOMPARE(view.find("trustStatus_0")->property("text").toString(), "Listening \u00b7 Meeting audio");

    // Narrow: the details wrap, the statuses stay on one line at the top of their rows.
    const qreal wideHeight = panel->height();
    panel->setWidth(230);
    QTRY_VERIFY(panel->height() > wideHeight);
    auto *status = view.find("trustStatus_1");
    QCOMPARE(status->property("lineCount").toInt(), 1);
    // The status starts 12 pixels below the top of its row even though the row has grown, so it is
    // not centred on the wrapped text.
    QCOMPARE(status->mapToItem(view.find("trustRow_1"), QPointF(0, 0)).y(), 12.0);
    QVERIFY(view.save("trust-panel-narrow"));
}

// Pairs of symbol and colour. Qt Test stores a plain string literal as a QString, which is why the
// literals fit the QString column.
void TestOverlayViews::symbolsKeepTheirColour_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QColor>("color");
    QTest::newRow("granted check") << "checkmark.circle.fill" << QColor(0x34, 0xc7, 0x59);
    QTest::newRow("warning triangle") << "exclamationmark.triangle.fill" << QColor(0xff, 0x9f, 0x0a);
    QTest::newRow("accent chevron") << "chevron.right" << QColor(0x0a, 0x84, 0xff);
    QTest::newRow("delete highlight") << "trash" << QColor(0xff, 0x45, 0x3a);
    QTest::newRow("secondary grey") << "doc.text" << QColor(150, 150, 150);
}

void TestOverlayViews::symbolsKeepTheirColour()
{
    QFETCH(QString, symbol);
    QFETCH(QColor, color);
    ViewFixture view("Rectangle { width: 48; height: 48; color: \"#1e2024\"\n"
                     "  property alias icon: icon\n"
                     "  OverlaySymbol { id: icon; anchors.centerIn: parent; size: 40 } }");
    QVERIFY2(view.ready(), qPrintable(view.error));
    view.root->property("icon").value<QQuickItem *>()->setProperty("symbol", symbol);
    view.root->property("icon").value<QQuickItem *>()->setProperty("color", color);
    // The pixel farthest from the background is the artwork at full strength: it is the asked colour.
    const QColor background(0x1e, 0x20, 0x24);
    // Edge pixels are a mix of icon and background, so they lie closer to the background than the
    // solid parts. Distance is the sum of the differences per channel: 0x34c759 is 22 + 167 + 53 =
    // 242 away, a half-covered pixel about 121.
    const auto strongestPixel = [&] {
        const QImage frame = view.window.grabWindow();
        QColor strongest = background;
        int farthest = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QColor pixel = frame.pixelColor(x, y);
                const int distance = qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green()) +
                                     qAbs(pixel.blue() - background.blue());
                // If nothing is drawn, no distance exceeds 0 and the background is returned. It is
                // far from every colour in the table, so the test then fails.
                if (distance > farthest) farthest = distance, strongest = pixel;
            }
        }
        return strongest;
    };
    QVERIFY(ViewFixture::framePainted(view.window));
    const QColor strongest = strongestPixel(); // on the first frame: the icon does not pop in later
    // Each channel may be off by up to 12, which leaves room for blending and rounding yet is too
    // little for a different hue to pass.
    QVERIFY2(qAbs(strongest.red() - color.red()) <= 12 && qAbs(strongest.green() - color.green()) <= 12 &&
                 qAbs(strongest.blue() - color.blue()) <= 12,
             qPrintable(strongest.name() + QStringLiteral(" drawn for ") + color.name()));
}

// The two looks of the border, each with its own width; the test places both values into the
// viewport as properties.
void TestOverlayViews::viewportBorder_data()
{
    QTest::addColumn<bool>("dashed");
    QTest::addColumn<int>("borderWidth");
    QTest::newRow("stealth: dashed") << true << 2;
    QTest::newRow("solid") << false << 1;
}

void TestOverlayViews::viewportBorder()
{
    QFETCH(bool, dashed);
    QFETCH(int, borderWidth);
    ViewFixture view("OverlayPanelViewport { width: 240; height: 120; color: \"#101215\"; borderColor: \"white\" }",
                     {{"dashedBorder", dashed}, {"borderWidth", borderWidth}});
    QVERIFY2(view.ready(), qPrintable(view.error));
    QVERIFY(ViewFixture::framePainted(view.window));
    const QImage frame = view.window.grabWindow();
    // Run once on the default scene graph and once on the software one, which draws the border apart.
    const bool software = view.window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    QVERIFY(view.save(QStringLiteral("panel-viewport-%1%2")
                          .arg(dashed ? QStringLiteral("dashed") : QStringLiteral("solid"),
                               software ? QStringLiteral("-software") : QString())));
    // Along the straight top edge, the border's row: dashes 5 on and 4 off, or one unbroken line.
    const int row = int(view.root->property("borderInset").toReal());
    int runs = 0;
    int gaps = 0;
    bool inside = false;
    // Walks 180 pixels of the 240 and leaves out 30 at either end, where the corners are. A run is
    // counted when a lit pixel follows an unlit one, a gap when the line breaks off; the white
    // border and the dark fill lie well to either side of 110.
    for (int x = 30; x < 210; ++x) {
        const bool lit = qGray(frame.pixel(x, row)) > 110;
        if (lit && !inside) ++runs;
        if (!lit && inside) ++gaps;
        inside = lit;
    }
    if (dashed) {
        // 5 on and 4 off make 9, and 180 / 9 = 20 dashes. The margin of 2 allows for a dash cut at
        // either end of the stretch and for soft edges.
        QVERIFY2(runs >= 18 && runs <= 22, qPrintable(QString::number(runs))); // 180 px at 9 px a period
    } else {
        QCOMPARE(runs, 1);
        // One run alone could also be a line that stops halfway; no gap means it carries on to the
        // last pixel looked at.
        QCOMPARE(gaps, 0);
    }
}

namespace {
// Points to the list of the test that is recording and is null the rest of the time. The list is a
// local variable there, so the pointer must be cleared before that test returns.
QStringList *repaintLog = nullptr;

// Keeps the messages of the software renderer that begin with "render " and drops all others
// without passing them on. It is a plain function because qInstallMessageHandler takes no state,
// which is why the list is reached through a global pointer.
void logRepaint(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (repaintLog && qstrcmp(context.category, "qt.scenegraph.softwarecontext.renderer") == 0 &&
        message.startsWith(QLatin1String("render ")))
        repaintLog->append(message);
}
} // namespace

// The software scene graph repaints only the regions that changed, unless something in the window is
// repainted whatever changed: over the panel that was its border, and every change drew the whole window.
void TestOverlayViews::panelRepaintsOnlyWhatChanged()
{
    ViewFixture view("OverlayPanelViewport { width: 240; height: 120; color: \"#101215\"; borderColor: \"white\"\n"
                     "    Rectangle { objectName: \"dot\"; x: 40; y: 40; width: 10; height: 10; color: \"red\" } }");
    QVERIFY2(view.ready(), qPrintable(view.error));
    // Other renderers do not write these messages, so there would be nothing to measure.
    if (view.window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        QSKIP("the software scene graph's repaints; run by tst_overlay_views_software");
    // The first frame paints everything. It has to be finished before recording starts, or its
    // full-size region would fail the size check.
    QVERIFY(ViewFixture::framePainted(view.window));
    QStringList repaints;
    repaintLog = &repaints;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.softwarecontext.renderer.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(logRepaint);
    // A failing QVERIFY returns from the middle of the test, so the clean-up hangs on a scope
    // guard. The guard is declared after repaints and thus runs before that list is destroyed,
    // which keeps the handler from writing to a dead object.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.softwarecontext.renderer.debug=false"));
        repaintLog = nullptr;
    });
    // Created after the first frame and before the change, so that the swap it sees is for a frame
    // that follows.
    QSignalSpy swapped(&view.window, &QQuickWindow::frameSwapped);
    view.find(QStringLiteral("dot"))->setProperty("color", QColor(Qt::blue));
    QVERIFY(swapped.wait(scaledWaitMs(5000)));
    // Without this, an empty log would let the loop below pass without checking anything.
    QVERIFY(!repaints.isEmpty());
    // Each logged region names its rectangles as WxH: none may be much more than the dot.
    static const QRegularExpression size(QStringLiteral("(\\d+)x(\\d+)"));
    for (const QString &repaint : std::as_const(repaints))
        for (const QRegularExpressionMatch &match : size.globalMatch(repaint))
            QVERIFY2(match.captured(1).toInt() * match.captured(2).toInt() <= 16 * 16, qPrintable(repaint));
}

// Supplies main, which creates the application object and runs the slots. The class with Q_OBJECT
// is defined in a .cpp file, so the moc output has to be included below it, where the class is
// already known.
QTEST_MAIN(TestOverlayViews)
#include "tst_overlay_views.moc"
