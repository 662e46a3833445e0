#pragma once

#include "account/AuthService.h"
#include "knowledge/InterviewPackImporter.h"
#include "knowledge/KnowledgeCategory.h"
#include "knowledge/KnowledgeStore.h"
#include "settings/SettingsStore.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

// What the knowledge library page shows and does: its own short-lived fields (the category to import as,
// the typed address, an unsaved question and answer, open disclosures), the rules that enable its
// buttons, and the calls into the store. The page itself only lays these out.
class KnowledgeLibraryState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KnowledgeStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(AuthService *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(InterviewPackImporter *packImporter READ packImporter WRITE setPackImporter NOTIFY packImporterChanged)

    Q_PROPERTY(QStringList categoryLabels READ categoryLabels CONSTANT)
    Q_PROPERTY(int importCategoryIndex READ importCategoryIndex WRITE setImportCategoryIndex NOTIFY fieldsChanged)
    Q_PROPERTY(QString importURLString READ importURLString WRITE setImportURLString NOTIFY fieldsChanged)
    Q_PROPERTY(QString overrideQuestion READ overrideQuestion WRITE setOverrideQuestion NOTIFY fieldsChanged)
    Q_PROPERTY(QString overrideAnswer READ overrideAnswer WRITE setOverrideAnswer NOTIFY fieldsChanged)
    Q_PROPERTY(bool showSearchSettings MEMBER m_showSearchSettings NOTIFY fieldsChanged)
    Q_PROPERTY(bool showPackDetails MEMBER m_showPackDetails NOTIFY fieldsChanged)

    Q_PROPERTY(QVariantList documentRows READ documentRows NOTIFY libraryChanged)
    Q_PROPERTY(QVariantList overrideRows READ overrideRows NOTIFY libraryChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY libraryChanged)
    Q_PROPERTY(bool canClear READ canClear NOTIFY libraryChanged)
    Q_PROPERTY(bool showsRepair READ showsRepair NOTIFY libraryChanged)
    Q_PROPERTY(bool canRepair READ canRepair NOTIFY libraryChanged)
    Q_PROPERTY(bool canImportPack READ canImportPack NOTIFY libraryChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY libraryChanged)
    Q_PROPERTY(bool canSaveOverride READ canSaveOverride NOTIFY fieldsChanged)
    Q_PROPERTY(bool showsSearchSettingsSection READ showsSearchSettingsSection NOTIFY settingsChanged)
    Q_PROPERTY(bool showsCloudSection READ showsCloudSection NOTIFY authChanged)
public:
    explicit KnowledgeLibraryState(QObject *parent = nullptr);

    KnowledgeStore *store() const { return m_store; }
    void setStore(KnowledgeStore *store);
    SettingsStore *settings() const { return m_settings; }
    void setSettings(SettingsStore *settings);
    AuthService *auth() const { return m_auth; }
    void setAuth(AuthService *auth);
    InterviewPackImporter *packImporter() const { return m_packImporter; }
    void setPackImporter(InterviewPackImporter *importer);

    QStringList categoryLabels() const;
    int importCategoryIndex() const { return int(KnowledgeCategories::all().indexOf(m_importCategory)); }
    void setImportCategoryIndex(int index);
    KnowledgeCategory importCategory() const { return m_importCategory; }
    QString importURLString() const { return m_importURLString; }
    void setImportURLString(const QString &text);
    QString overrideQuestion() const { return m_overrideQuestion; }
    void setOverrideQuestion(const QString &text);
    QString overrideAnswer() const { return m_overrideAnswer; }
    void setOverrideAnswer(const QString &text);

    QVariantList documentRows() const; // {id, name, label} newest first
    QVariantList overrideRows() const; // {id, question, answer} newest first
    QString countLine() const;
    bool canClear() const;
    bool showsRepair() const;
    bool canRepair() const;
    bool canImportPack() const;
    bool canDownload() const;
    bool canSaveOverride() const;
    bool showsSearchSettingsSection() const;
    bool showsCloudSection() const;

    // "Add documents…": asks the host for a file chooser (documentsWanted); the chosen files come back
    // through importFiles.
    Q_INVOKABLE void addDocuments();
    Q_INVOKABLE void importFiles(const QList<QUrl> &files);
    Q_INVOKABLE void repair();
    Q_INVOKABLE void importInterviewPack();
    Q_INVOKABLE void download();
    Q_INVOKABLE void cancelImport();
    Q_INVOKABLE void removeDocument(const QString &id);
    Q_INVOKABLE void saveOverride();
    Q_INVOKABLE void removeOverride(const QString &id);
    Q_INVOKABLE void clearAll();

signals:
    void storeChanged();
    void settingsChanged();
    void authChanged();
    void fieldsChanged();
    void libraryChanged();
    void documentsWanted(const QString &title, const QStringList &nameFilters);
    // An import, download, pack or repair started from the page has ended: its result is the store's
    // status line, at the page's end, far below the button that started it.
    void resultArrived();
    // The preparation pack's import flow lives with the pack; whoever hosts the page connects it.
    void packImporterChanged();

private:
    void awaitResult();
    void storeActivityChanged();

    QPointer<KnowledgeStore> m_store;
    QPointer<SettingsStore> m_settings;
    QPointer<AuthService> m_auth;
    QPointer<InterviewPackImporter> m_packImporter;
    KnowledgeCategory m_importCategory = KnowledgeCategory::resume;
    QString m_importURLString;
    QString m_overrideQuestion;
    QString m_overrideAnswer;
    bool m_showSearchSettings = false;
    bool m_showPackDetails = false;
    bool m_awaitsResult = false;
    bool m_resultCheckQueued = false;
};
