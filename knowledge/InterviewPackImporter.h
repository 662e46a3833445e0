#pragma once

#include "knowledge/InterviewKnowledgeCatalog.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class KnowledgeStore;
class QJSEngine;
class QQmlEngine;

// Adds the interview preparation pack to the library in one action: every guide the library does not
// hold yet (by its catalog key), read from the resources or downloaded, becomes one document through the
// store's per-document step; then the library is re-embedded, saved, announced to speech recognition and
// offered for upload, like any import. It reports only through the store's status fields.
class InterviewPackImporter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit InterviewPackImporter(
        KnowledgeStore &store, QList<InterviewKnowledgeCatalog::Source> sources = InterviewKnowledgeCatalog::sources(),
        QObject *parent = nullptr);
    ~InterviewPackImporter() override;

    // The first importer made (the app's), which QML gets too.
    static InterviewPackImporter *shared();
    static InterviewPackImporter *create(QQmlEngine *, QJSEngine *);

    // Returns at once; the import runs on.
    Q_INVOKABLE void importInterviewPack();
    QCoro::Task<> importInterviewPackAsync();

private:
    QPointer<KnowledgeStore> m_store;
    QList<InterviewKnowledgeCatalog::Source> m_sources;
};
