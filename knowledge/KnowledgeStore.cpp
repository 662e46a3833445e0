#include "knowledge/KnowledgeStore.h"

#include "platform/AppPaths.h"
#include "support/JsonCoding.h"
#include "support/PrivateFiles.h"
#include "support/Text.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <expected>

namespace {

KnowledgeStore *sharedStore = nullptr;

const QString overridesKey = QStringLiteral("overrides");

QJsonObject toJson(const SavedAnswerOverride &entry)
{
    return {{QStringLiteral("id"), JsonCoding::uuidText(entry.id)},
            {QStringLiteral("triggerQuestion"), entry.triggerQuestion},
            {QStringLiteral("customAnswer"), entry.customAnswer},
            {QStringLiteral("createdAt"), JsonCoding::referenceSeconds(entry.createdAt)}};
}

std::expected<QList<SavedAnswerOverride>, QString> parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return std::unexpected(error.errorString());
    if (!document.isObject() || !document.object().value(overridesKey).isArray())
        return std::unexpected(QStringLiteral("no list of saved answers"));
    QList<SavedAnswerOverride> overrides;
    for (const QJsonValue &value : document.object().value(overridesKey).toArray()) {
        const QJsonObject object = value.toObject();
        const auto id = JsonCoding::uuidFromText(object.value(QStringLiteral("id")).toString());
        const QJsonValue question = object.value(QStringLiteral("triggerQuestion"));
        const QJsonValue answer = object.value(QStringLiteral("customAnswer"));
        const auto createdAt = JsonCoding::referenceDate(object.value(QStringLiteral("createdAt")));
        if (!id || !question.isString() || !answer.isString() || !createdAt)
            return std::unexpected(QStringLiteral("a saved answer has missing or malformed fields"));
        overrides.append({*id, question.toString(), answer.toString(), *createdAt});
    }
    return overrides;
}

// "<path>.corrupt", or "<path>.corrupt-2" and on when earlier ones are still there.
QString corruptPath(const QString &path)
{
    QString candidate = path + QStringLiteral(".corrupt");
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".corrupt-") + QString::number(n);
    return candidate;
}

} // namespace

KnowledgeStore::KnowledgeStore(const QString &filePath, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_clock(clock)
{
    if (!sharedStore) sharedStore = this;
    load();
}

KnowledgeStore::~KnowledgeStore()
{
    if (sharedStore == this) sharedStore = nullptr;
}

KnowledgeStore *KnowledgeStore::shared()
{
    if (!sharedStore) new KnowledgeStore(defaultFilePath(), Clock::system(), qApp);
    return sharedStore;
}

QString KnowledgeStore::defaultFilePath()
{
    return AppPaths::appDataDir() + QStringLiteral("/Knowledge/saved-answers.json");
}

void KnowledgeStore::load()
{
    QFile file(m_filePath);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable = true;
        m_loadError = QStringLiteral("Saved answers could not be read: ") + file.errorString();
        return;
    }
    const auto parsed = parse(file.readAll());
    if (!parsed) {
        m_keepAsCorrupt = true;
        m_loadError = QStringLiteral("Saved answers file is damaged (") + parsed.error() +
                      QStringLiteral("); it is kept as ") + QFileInfo(corruptPath(m_filePath)).fileName() +
                      QStringLiteral(" when the next answer is saved");
        return;
    }
    m_overrides = *parsed;
}

QString KnowledgeStore::save(const QList<SavedAnswerOverride> &overrides)
{
    if (m_unreadable) return m_loadError;
    if (!PrivateFiles::makeFolder(QFileInfo(m_filePath).absolutePath()))
        return QStringLiteral("Could not create the folder ") + QFileInfo(m_filePath).absolutePath();
    if (m_keepAsCorrupt && QFileInfo::exists(m_filePath)) {
        const QString aside = corruptPath(m_filePath);
        if (!QFile::rename(m_filePath, aside)) return QStringLiteral("Could not keep the damaged file as ") + aside;
    }
    m_keepAsCorrupt = false;

    QJsonArray entries;
    for (const SavedAnswerOverride &entry : overrides)
        entries.append(toJson(entry));
    const QJsonObject root{{QStringLiteral("version"), 1}, {overridesKey, entries}};
    QSaveFile file(m_filePath);
    if (!PrivateFiles::write(file, QJsonDocument(root).toJson())) return file.errorString();
    return {};
}

void KnowledgeStore::addOverride(const QString &triggerQuestion, const QString &customAnswer)
{
    const QString question = Text::trimmed(triggerQuestion, Text::Trim::whitespacesAndNewlines);
    const QString answer = Text::trimmed(customAnswer, Text::Trim::whitespacesAndNewlines);
    if (question.isEmpty() || answer.isEmpty()) {
        setOutcome(QStringLiteral("Need both a question and your preferred answer."), true);
        return;
    }
    QList<SavedAnswerOverride> updated = m_overrides;
    updated.prepend({QUuid::createUuid(), question, answer, m_clock.now()});
    if (const QString failure = save(updated); !failure.isEmpty()) {
        // Not kept in memory either: what the list shows is what the next start reads.
        setOutcome(QStringLiteral("Could not save custom answer: ") + failure, true);
        return;
    }
    m_overrides = updated;
    emit overridesChanged();
    setOutcome(QStringLiteral("Saved custom answer for: \"") + Text::graphemePrefix(question, 60) +
                   QStringLiteral("…\""),
               false);
}

void KnowledgeStore::setOutcome(const QString &message, bool failed)
{
    if (message != m_lastImportMessage) {
        m_lastImportMessage = message;
        emit lastImportMessageChanged();
    }
    if (failed != m_lastImportFailed) {
        m_lastImportFailed = failed;
        emit lastImportFailedChanged();
    }
}
