#include "AppStateServices.h"
#include "NotAFile.h"
#include "ProseText.h"
#include "QuickItems.h"
#include "TestEnvironment.h"
#include "WavFileCapture.h"

#include "app/AppState.h"
#include "chat/OverlayRootController.h"
#include "knowledge/CloudKnowledgeClient.h"
#include "knowledge/CloudLibrarySectionState.h"
#include "knowledge/InterviewPackImporter.h"
#include "knowledge/KnowledgeLibraryState.h"
#include "knowledge/KnowledgeStore.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "settingsui/SettingsWindowController.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The real overlay over the central state, signed in to the in-process cloud stand-in, with the settings
// workspace's controller.
struct LibraryFixture : AccountFixture {
    std::shared_ptr<WavFileCapture> capture = std::make_shared<WavFileCapture>(PCMBuffer{});
    AppStateServices appServices{*this, [this] { return capture; }};
    AppState appState{appServices.services};
    MainWindowController window{*settings, *auth, clock};
    OverlayNavigation navigation{window, *settings};
    SettingsWindowController controller{{*auth, *settings, navigation, window, {}}, {}};
    // The page's cloud section and pack button read the app's singletons.
    CloudKnowledgeClient cloudKnowledge{*auth, network};
    CloudLibrarySectionState cloudSection{cloudKnowledge, appServices.knowledge, *auth, *settings};
    InterviewPackImporter packImporter{appServices.knowledge};

    LibraryFixture()
    {
        window.setNavigation(&navigation);
        window.setInterviews(&appServices.interviews, [this] { return appServices.interviews.isActive(); });
        window.installOverlay(QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Chat/OverlayPanel.qml")), appState);
    }
    QQuickWindow &panel() { return *window.mainWindow(); }
    bool show()
    {
        auto *rootController = panel().findChild<OverlayRootController *>();
        if (!rootController) return false;
        QSignalSpy focused(rootController, &OverlayRootController::inputFocusRequested);
        window.bringToFront();
        return QTest::qWaitForWindowExposed(&panel()) && (!focused.isEmpty() || focused.wait(10000));
    }
    QQuickItem *item(const QString &name) { return findItem(panel().contentItem(), name, true); }
    // Signed in, the overlay shown and its settings workspace open at the knowledge library's page.
    bool openLibrary()
    {
        if (!signIn() || !show()) return false;
        click(item(QStringLiteral("settingsButton")));
        if (!QTest::qWaitFor([this] { return item(QStringLiteral("settingsSegment_knowledge")) != nullptr; }))
            return false;
        click(item(QStringLiteral("settingsSegment_knowledge")));
        return QTest::qWaitFor([this] { return item(QStringLiteral("knowledgeLibrary")) != nullptr; });
    }
    QString text(const QString &name)
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
};

// Scrolls the page so that `item` is in view, as the user would with the wheel.
void scrollTo(QQuickItem *page, QQuickItem *item)
{
    QVERIFY(page && item);
    auto *content = page->property("contentItem").value<QQuickItem *>();
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal bottom = std::max(0.0, page->property("contentHeight").toReal() - page->height());
    page->setProperty("contentY", std::clamp(top - 40, 0.0, bottom));
}

} // namespace

// The knowledge library's page in the settings workspace of the real overlay, on an X display.
class TestKnowledgeView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void importSaveAndRemoveFromThePage();
    void largeFileShowsItsProgressAndTooLargeOneIsRefused();
    void damagedLibraryIsShownOnThePage_data();
    void damagedLibraryIsShownOnThePage();
    void leftoversOfAnImportAreNamedOnThePage();
};

void TestKnowledgeView::initTestCase()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X display with a window manager");
}

void TestKnowledgeView::importSaveAndRemoveFromThePage()
{
    LibraryFixture f;
    QVERIFY(f.openLibrary());
    QTemporaryDir files;
    const QString guide = files.filePath("system-design.md");
    writeFile(guide, "# System design\n\nCaches sit in front of the database and absorb repeated reads.\n\n"
                     "Queues decouple producers from consumers and smooth out bursts of traffic.");

    QCOMPARE(f.text(QStringLiteral("knowledgeCountLine")), QString::fromUtf8("0 document(s) · 0 custom answer(s)"));
    QVERIFY(!f.item(QStringLiteral("clearLibraryButton"))->isEnabled());
    QVERIFY(!f.item(QStringLiteral("downloadImportButton"))->isEnabled());
    QVERIFY(!f.item(QStringLiteral("repairIndexButton")));

    // "Add documents…" opens the chooser over the workspace; the chosen file is imported as its category.
    click(f.item(QStringLiteral("addDocumentsButton")));
    QTRY_VERIFY(f.controller.documentPicker() && f.controller.documentPicker()->isVisible());
    // Cancelling the chooser changes nothing.
    QMetaObject::invokeMethod(f.controller.documentPicker(), "reject");
    QTRY_VERIFY(!f.controller.documentPicker() || !f.controller.documentPicker()->isVisible());
    QCOMPARE(f.text(QStringLiteral("knowledgeCountLine")), QString::fromUtf8("0 document(s) · 0 custom answer(s)"));
    // The chooser's answer goes to the page's import, as its completion hands it over.
    auto *library = f.item(QStringLiteral("knowledgeLibrary"))->property("library").value<KnowledgeLibraryState *>();
    QVERIFY(library);
    library->importFiles({QUrl::fromLocalFile(guide)});
    KnowledgeStore &store = f.appServices.knowledge;
    QTRY_VERIFY2(f.text(QStringLiteral("knowledgeStatusLine")).startsWith(QStringLiteral("Imported 1 file(s)")),
                 qPrintable(f.text(QStringLiteral("knowledgeStatusLine"))));
    QCOMPARE(library->store(), &store);
    QCOMPARE(store.documents().size(), 1);
    QCOMPARE(store.documents().constFirst().category, KnowledgeCategory::resume);
    QTRY_VERIFY(f.item(QStringLiteral("removeDocument_system-design")));
    QCOMPARE(f.text(QStringLiteral("knowledgeCountLine")), QString::fromUtf8("1 document(s) · 0 custom answer(s)"));

    // A custom answer typed into the page.
    f.item(QStringLiteral("overrideQuestionFieldInput"))->setProperty("text", "Why this team?");
    f.item(QStringLiteral("overrideAnswerFieldInput"))->setProperty("text", "Because it builds what I use.");
    scrollTo(f.item(QStringLiteral("knowledgeLibrary")), f.item(QStringLiteral("saveOverrideButton")));
    click(f.item(QStringLiteral("saveOverrideButton")));
    QTRY_COMPARE(store.overrides().size(), 1);
    QCOMPARE(f.text(QStringLiteral("overrideQuestionFieldInput")), QString());
    QTRY_COMPARE(f.text(QStringLiteral("knowledgeCountLine")), QString::fromUtf8("1 document(s) · 1 custom answer(s)"));
    // Scrolled to its end, the page shows its last rows whole: the saved answer and "Clear all library".
    QQuickItem *page = f.item(QStringLiteral("knowledgeLibrary"));
    page->setProperty("contentY", std::max(0.0, page->property("contentHeight").toReal() - page->height()));
    QQuickItem *clear = f.item(QStringLiteral("clearLibraryButton"));
    QTRY_VERIFY(clear->isEnabled());
    const QRectF clearBox = clear->mapRectToItem(page, clear->boundingRect());
    QVERIFY2(clearBox.top() >= 0 && clearBox.bottom() <= page->height(),
             qPrintable(QStringLiteral("%1..%2 of %3").arg(clearBox.top()).arg(clearBox.bottom()).arg(page->height())));
    const QRectF pageBox = page->mapRectToScene(page->boundingRect());
    QVERIFY(QRectF(0, 0, f.panel().width(), f.panel().height()).contains(pageBox)); // the page itself on screen
    QVERIFY(f.panel().grabWindow().save(screenshotPath(QStringLiteral("knowledge-library-end"))));
    scrollTo(f.item(QStringLiteral("knowledgeLibrary")), f.item(QStringLiteral("addDocumentsButton")));
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
    QVERIFY(f.panel().grabWindow().save(screenshotPath(QStringLiteral("knowledge-library-imported"))));

    scrollTo(f.item(QStringLiteral("knowledgeLibrary")), f.item(QStringLiteral("removeDocument_system-design")));
    click(f.item(QStringLiteral("removeDocument_system-design")));
    QTRY_VERIFY(store.documents().isEmpty());
    QTRY_VERIFY(!f.item(QStringLiteral("removeDocument_system-design")));
    QCOMPARE(f.text(QStringLiteral("knowledgeStatusLine")), QStringLiteral("Removed system-design."));

    // "Import interview pack" adds every bundled guide, once.
    scrollTo(f.item(QStringLiteral("knowledgeLibrary")), f.item(QStringLiteral("importInterviewPackButton")));
    click(f.item(QStringLiteral("importInterviewPackButton")));
    QTRY_COMPARE_WITH_TIMEOUT(store.documents().size(), InterviewKnowledgeCatalog::sources().size(), 30000);
    QTRY_VERIFY2(!f.text(QStringLiteral("knowledgeStatusLine")).isEmpty(), "the pack import says nothing");
    QVERIFY(f.panel().grabWindow().save(screenshotPath(QStringLiteral("knowledge-library-pack"))));
}

// A file of many megabytes fills the page's progress bar while it is read, not only between files; one past
// the limit is refused at once, and the page says which file and what the limit is.
void TestKnowledgeView::largeFileShowsItsProgressAndTooLargeOneIsRefused()
{
    LibraryFixture f;
    QVERIFY(f.openLibrary());
    QTemporaryDir files;
    const QString handbook = files.filePath("handbook.txt");
    writeFile(handbook, proseText(12 << 20));
    auto *library = f.item(QStringLiteral("knowledgeLibrary"))->property("library").value<KnowledgeLibraryState *>();
    QVERIFY(library);

    library->importFiles({QUrl::fromLocalFile(handbook)});
    QQuickItem *bar = f.item(QStringLiteral("importProgressBar"));
    QVERIFY(bar);
    // The bar's fill as drawn: part of its track, while the one file is being read, and the bar in the part of
    // the page the user sees: the page has scrolled down to it by itself.
    QQuickItem *page = f.item(QStringLiteral("knowledgeLibrary"));
    const auto filled = [bar, page] {
        const auto *track = bar->property("contentItem").value<QQuickItem *>();
        const QList<QQuickItem *> fill = track ? track->childItems() : QList<QQuickItem *>();
        const QRectF box = bar->mapRectToItem(page, bar->boundingRect());
        return bar->isVisible() && !fill.isEmpty() && fill.first()->width() > 0 &&
               fill.first()->width() < track->width() && box.top() >= 0 && box.bottom() <= page->height();
    };
    QTRY_VERIFY_WITH_TIMEOUT(filled(), 30000);
    QCOMPARE(f.text(QStringLiteral("importProgressLine")), QString::fromUtf8("Reading 1 of 1: handbook.txt…"));
    QVERIFY(f.panel().grabWindow().save(screenshotPath(QStringLiteral("knowledge-library-reading-large-file"))));
    QTRY_VERIFY_WITH_TIMEOUT(f.text(QStringLiteral("knowledgeStatusLine")).startsWith("Imported 1 file(s)"), 120000);
    QVERIFY(!bar->isVisible());

    const QString huge = files.filePath("huge.txt");
    QFile sparse(huge);
    QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(2) << 30));
    sparse.close();
    // Chosen with "Add documents…" at the page's top: its refusal, at the page's end, comes into sight.
    page->setProperty("contentY", 0);
    QQuickItem *status = f.item(QStringLiteral("knowledgeStatusLine"));
    const auto statusInSight = [status, page] {
        const QRectF box = status->mapRectToItem(page, status->boundingRect());
        return status->isVisible() && box.top() >= 0 && box.bottom() <= page->height();
    };
    QVERIFY(!statusInSight());
    library->importFiles({QUrl::fromLocalFile(huge)});
    const QString refusal = QString::fromUtf8(
        "huge.txt: The file “huge.txt” is 2.0\u00A0GB, larger than the 256\u00A0MB Quillet can import.");
    QTRY_COMPARE(f.text(QStringLiteral("knowledgeStatusLine")), refusal);
    QTRY_VERIFY(statusInSight());
    QCOMPARE(status->property("color").value<QColor>(), QColor("#FF9F0A"));
    // The same refusal again, after scrolling back up: the line has not changed, and still comes into sight.
    page->setProperty("contentY", 0);
    QVERIFY(!statusInSight());
    library->importFiles({QUrl::fromLocalFile(huge)});
    QTRY_VERIFY(statusInSight());
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
    QVERIFY(f.panel().grabWindow().save(screenshotPath(QStringLiteral("knowledge-library-too-large"))));
}

void TestKnowledgeView::damagedLibraryIsShownOnThePage_data()
{
    // "cut" (index.json cut short), "file" (a file where the folder belongs), "pipe" (a pipe where index.json is)
    // or "chunks" (a large document's chunk file is gone: the library is shown, that document named), or "chunks
    // cut" (it holds fewer chunks than its entry says)
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("countLine");
    const QString none = QString::fromUtf8("0 document(s) · 0 custom answer(s)");
    QTest::newRow("index.json cut short") << "cut" << none;
    QTest::newRow("a file in place of the library folder") << "file" << none;
    QTest::newRow("a named pipe in place of index.json") << "pipe" << none;
    QTest::newRow("a large document's chunk file missing")
        << "chunks" << QString::fromUtf8("1 document(s) · 0 custom answer(s)");
    QTest::newRow("a large document's chunk file cut short")
        << "chunks cut" << QString::fromUtf8("1 document(s) · 0 custom answer(s)");
}

void TestKnowledgeView::damagedLibraryIsShownOnThePage()
{
    QFETCH(QString, damage);
    QFETCH(QString, countLine);
    // The library the page shows is the app's shared one: the first store made.
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    QString pipe;
    if (damage == "cut") {
        writeFile(folder + "/index.json", R"({"chunks":[{"category":"resume","documentId":"5A1E0C2B-9D4F-4E7A)");
        writeFile(folder + "/files/5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A-cv.md", "the user's own copy");
    } else if (damage == "pipe") {
        QVERIFY(QDir().mkpath(folder));
        pipe = NotAFile::make(QStringLiteral("named pipe"), folder + "/index.json").value_or(NotAFile::Made{}).pipe;
        QVERIFY(!pipe.isEmpty());
    } else if (damage == "chunks" || damage == "chunks cut") {
        const QByteArray size = damage == "chunks cut" ? R"("chunksBytes":1890000,)" : "";
        writeFile(folder + "/index.json",
                  R"({"chunks":[],"documents":[{"category":"other","chunkCount":9000,)" + size +
                      R"("chunksFile":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A.chunks.jsonl",)"
                      R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":5,"name":"Handbook"}],)"
                      R"("overrides":[]})");
        if (damage == "chunks cut")
            writeFile(folder + "/files/5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A.chunks.jsonl",
                      R"({"category":"other","documentId":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A",)"
                      R"("documentName":"Handbook","id":"0C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F","text":"One of)"
                      R"( the handbook's chunks, and the last one left."})"
                      "\n");
    } else {
        writeFile(folder, "not a folder");
    }
    NotAFile::PipeWatch watch(pipe);
    KnowledgeStore damaged(folder);
    QVERIFY(!watch.opened());
    QVERIFY(!damaged.loadError().isEmpty());
    LibraryFixture f;
    QVERIFY(f.openLibrary());

    // Where the documents would be, the page says what is wrong, in full and on screen.
    QTRY_VERIFY(f.item(QStringLiteral("libraryLoadError")));
    QCOMPARE(f.text(QStringLiteral("libraryLoadError")), damaged.loadError());
    QQuickItem *line = f.item(QStringLiteral("libraryLoadError"));
    QVERIFY(!line->property("truncated").toBool());
    const QRectF box = line->mapRectToScene(line->boundingRect());
    QVERIFY(QRectF(0, 0, f.panel().width(), f.panel().height()).contains(box));
    QCOMPARE(f.text(QStringLiteral("knowledgeCountLine")), countLine);
    const auto opaque = [line] {
        for (QQuickItem *level = line; level; level = level->parentItem())
            if (level->opacity() < 1) return false;
        return true;
    };
    QTRY_VERIFY(opaque()); // the workspace has faded in
    QVERIFY(f.panel().grabWindow().save(screenshotPath(QStringLiteral("knowledge-library-damaged-") + damage)));
}

// What an import cut short left behind goes at the start, and the page says so where its documents are listed.
void TestKnowledgeView::leftoversOfAnImportAreNamedOnThePage()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    writeFile(folder + "/files/5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A.chunks.jsonl.part", QByteArray(3 << 20, 'x'));
    KnowledgeStore tidied(folder);
    LibraryFixture f;
    QVERIFY(f.openLibrary());
    QTRY_VERIFY(f.item(QStringLiteral("libraryCleanupNote")) &&
                f.item(QStringLiteral("libraryCleanupNote"))->isVisible());
    QCOMPARE(
        f.text(QStringLiteral("libraryCleanupNote")),
        QStringLiteral("Removed 1 file(s) (3.0 MB) that an interrupted import or upload had left in the library."));
    QQuickItem *line = f.item(QStringLiteral("libraryCleanupNote"));
    const QRectF box = line->mapRectToScene(line->boundingRect());
    QVERIFY(QRectF(0, 0, f.panel().width(), f.panel().height()).contains(box));
    QVERIFY(!f.item(QStringLiteral("libraryLoadErrorRow"))); // not shown: nothing is wrong
    QCOMPARE(QDir(folder + "/files").entryList(QDir::Files | QDir::Hidden), QStringList());
    const auto opaque = [line] {
        for (QQuickItem *level = line; level; level = level->parentItem())
            if (level->opacity() < 1) return false;
        return true;
    };
    QTRY_VERIFY(opaque()); // the workspace has faded in
    QVERIFY(f.panel().grabWindow().save(screenshotPath(QStringLiteral("knowledge-library-cleaned"))));
}

QTEST_MAIN(TestKnowledgeView)
#include "tst_knowledge_view.moc"
