#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "support/Logging.h"
#include "support/PrivateFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Each value is stored as {"t": type, "v": value}; data is Base64, containers hold typed values.
QJsonValue encode(const QVariant &value)
{
    QJsonObject typed;
    switch (value.typeId()) {
    case QMetaType::Bool:
        typed = {{"t", "bool"}, {"v", value.toBool()}};
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // JSON numbers lose integers beyond 2^53; text keeps them exact.
        typed = {{"t", "integer"}, {"v", QString::number(value.toLongLong())}};
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        typed = {{"t", "double"}, {"v", value.toDouble()}};
        break;
    case QMetaType::QByteArray:
        typed = {{"t", "data"}, {"v", QString::fromLatin1(value.toByteArray().toBase64())}};
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray items;
        for (const QVariant &item : value.toList())
            items.append(encode(item));
        typed = {{"t", "array"}, {"v", items}};
        break;
    }
    case QMetaType::QVariantMap: {
        QJsonObject members;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            members.insert(it.key(), encode(it.value()));
        typed = {{"t", "dictionary"}, {"v", members}};
        break;
    }
    default:
        typed = {{"t", "string"}, {"v", value.toString()}};
        break;
    }
    return typed;
}

std::optional<QVariant> decode(const QJsonValue &json)
{
    const QJsonObject typed = json.toObject();
    const QString type = typed.value("t").toString();
    const QJsonValue value = typed.value("v");
    if (type == "bool" && value.isBool()) return QVariant(value.toBool());
    if (type == "integer" && value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok) return QVariant(number);
    }
    if (type == "double" && value.isDouble()) return QVariant(value.toDouble());
    if (type == "string" && value.isString()) return QVariant(value.toString());
    if (type == "data" && value.isString()) {
        auto decoded =
            QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) return QVariant(*decoded);
    }
    if (type == "array" && value.isArray()) {
        QVariantList items;
        for (const QJsonValue &item : value.toArray()) {
            auto decodedItem = decode(item);
            if (!decodedItem) return std::nullopt;
            items.append(*decodedItem);
        }
        return QVariant(items);
    }
    if (type == "dictionary" && value.isObject()) {
        QVariantMap members;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto decodedMember = decode(it.value());
            if (!decodedMember) return std::nullopt;
            members.insert(it.key(), *decodedMember);
        }
        return QVariant(members);
    }
    return std::nullopt;
}

QVariant normalized(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QStringList:
        return QVariant(value.toList());
    default:
        return value;
    }
}

} // namespace

UserDefaults::UserDefaults(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    load();
}

QString UserDefaults::defaultFilePath()
{
    return AppPaths::configDir() + QStringLiteral("/defaults.json");
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() != QMetaType::LongLong) return std::nullopt;
    return value.toLongLong();
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::LongLong) return std::nullopt;
    return value.toDouble();
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    return value.toByteArray();
}

std::optional<QStringList> UserDefaults::stringListValue(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
    QStringList texts;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QString) return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

bool UserDefaults::plainBool(const QString &key) const
{
    const QVariant value = m_values.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("yes") || text.toDouble() != 0.0;
    }
    default:
        return false;
    }
}

qint64 UserDefaults::plainInteger(const QString &key) const
{
    const QVariant value = m_values.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return qint64(value.toDouble());
    case QMetaType::QString:
        return qint64(value.toString().trimmed().toDouble());
    default:
        return 0;
    }
}

double UserDefaults::plainDouble(const QString &key) const
{
    const QVariant value = m_values.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().trimmed().toDouble();
    default:
        return 0.0;
    }
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    const QVariant stored = normalized(value);
    const auto existing = m_values.constFind(key);
    if (existing != m_values.constEnd() && existing->typeId() == stored.typeId() && *existing == stored) return;
    m_values.insert(key, stored);
    save();
    emit valueChanged(key);
}

void UserDefaults::remove(const QString &key)
{
    if (m_values.remove(key) == 0) return;
    save();
    emit valueChanged(key);
}

void UserDefaults::load()
{
    QFile file(m_filePath);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings) << "cannot read the user defaults:" << file.errorString();
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject values = document.object().value("values").toObject();
    bool intact =
        error.error == QJsonParseError::NoError && document.isObject() && document.object().value("values").isObject();
    QVariantMap loaded;
    for (auto it = values.begin(); intact && it != values.end(); ++it) {
        auto value = decode(it.value());
        if (!value)
            intact = false;
        else
            loaded.insert(it.key(), *value);
    }
    if (!intact) {
        const QString aside = m_filePath + QStringLiteral(".corrupt-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
        QFile::rename(m_filePath, aside);
        qCWarning(lcSettings) << "the user defaults file could not be read; kept aside as" << aside
                              << "and starting from defaults";
        return;
    }
    m_values = loaded;
}

void UserDefaults::save()
{
    QJsonObject values;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        values.insert(it.key(), encode(it.value()));
    const QJsonObject document{{"version", 1}, {"values", values}};

    PrivateFiles::makeFolder(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    m_lastWriteSucceeded = PrivateFiles::write(file, QJsonDocument(document).toJson(QJsonDocument::Indented));
    if (!m_lastWriteSucceeded) qCWarning(lcSettings) << "cannot write the user defaults:" << file.errorString();
}
