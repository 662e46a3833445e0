/*
 * Holds the settings in a map in memory and mirrors them to a JSON file of type-tagged values.
 * Construction fills the map: a well-formed file goes through decode, a damaged one through
 * recovery first, and something that may not be read is renamed aside where possible. A change
 * updates the map, rewrites the whole file and then announces the key, so a failed write still
 * leaves the new value usable in memory. Loading and saving share one problem text, with a flag
 * telling whether a write caused it, since a later good write may clear its own kind of problem
 * but not a notice from loading.
 */
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "platform/UserDefaultsRecovery.h"
#include "support/Logging.h"
#include "support/PrivateFiles.h"
#include "support/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    // Both list types share one tag, so a string list comes back as a general list of strings:
    // ["a"] is stored as {"t": "array", "v": [{"t": "string", "v": "a"}]}.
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
    // A type without a case of its own keeps just its text form and is read back from the file as
    // a string.
    default:
        typed = {{"t", "string"}, {"v", value.toString()}};
        break;
    }
    return typed;
}

// The tag and the JSON kind must agree, or the result is nothing, which tells the caller to keep
// the raw value. JSON that is not an object ends there too, as its tag reads as empty text.
std::optional<QVariant> decode(const QJsonValue &json)
{
    const QJsonObject typed = json.toObject();
    const QString type = typed.value("t").toString();
    const QJsonValue value = typed.value("v");
    if (type == "bool" && value.isBool()) return QVariant(value.toBool());
    if (type == "integer" && value.isString()) {
        bool ok = false;
        // Text that is no number, or lies outside the 64-bit range, clears ok; no later tag
        // matches, so the value counts as undecodable.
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
            // One bad element fails the whole container. Skipping it would hand out a shortened
            // list as if it were complete, and the caller would not know to keep the stored
            // original.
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

// "<file>.corrupt-<UTC time>": where a file or values that cannot be read are kept for the user.
QString asidePath(const QString &filePath)
{
    return filePath + QStringLiteral(".corrupt-") +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
}

// Three keys a, b and c give “a”, “b” and “c”; one key gives itself in quotes. No keys give an
// empty string, which damagedFileNotice tests for to choose its wording.
QString quotedList(const QStringList &keys)
{
    QStringList quoted;
    for (const QString &key : keys)
        quoted.append(QStringLiteral("“%1”").arg(key));
    if (quoted.size() < 2) return quoted.join(QString());
    return quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + quoted.last();
}

// What the user is told about a damaged settings file: what came back, and which settings did not.
QString damagedFileNotice(const QString &asideName, int readBack, const QStringList &lost,
                          const UserDefaultsRecovery::Result &recovered)
{
    const QString kept = asideName.isEmpty() ? QStringLiteral(" The damaged file is left as it was.")
                                             : QStringLiteral(" The damaged file is kept as %1.").arg(asideName);
    // Returning here when nothing was read back also guarantees the cut-short wording below a last
    // key to name.
    if (readBack == 0) return QStringLiteral("Settings could not be read and start from their defaults.") + kept;
    if (!recovered.damaged && lost.isEmpty())
        return QStringLiteral("The settings file was damaged, but every setting could be read back.") + kept;
    QString which = quotedList(lost);
    // The singular fits when exactly one key is lost and the text itself is undamaged; damage may
    // have cost further settings whose names are unknown.
    const bool one = lost.size() == 1 && !recovered.damaged;
    // With one lost key “b”, a cut file gives “b” and any stored after it, while a file whose end
    // was found again gives “b” and any others stored in the damaged part. Without a lost key, the
    // last key that was read marks the place.
    if (recovered.cutShort) {
        if (which.isEmpty())
            which = QStringLiteral("any stored after “%1”").arg(recovered.lastKeyBeforeCut);
        else
            which += lost.size() == 1 ? QStringLiteral(" and any stored after it")
                                      : QStringLiteral(" and any stored after them");
    } else if (recovered.damaged) {
        which += which.isEmpty() ? QStringLiteral("any stored in the damaged part")
                                 : QStringLiteral(" and any others stored in the damaged part");
    }
    // Passing all three strings to one arg call fills the places in a single pass, so a key that
    // happens to contain "%2" is not itself replaced.
    return QStringLiteral("The settings file was damaged: %1 read back, and %2 %3.")
               .arg(readBack == 1 ? QStringLiteral("1 setting was") : QStringLiteral("%1 settings were").arg(readBack),
                    which,
                    one ? QStringLiteral("is back at its default") : QStringLiteral("are back at their defaults")) +
           kept;
}

// Something that is not a file (a folder, a named pipe, a device...) where the settings file belongs, and stays.
QString inTheWay(const QString &filePath, const RegularFile::Entry &entry)
{
    return QStringLiteral("Settings cannot be saved: %1. Move it away, then restart Quillet.")
        .arg(RegularFile::notAFile(QDir::toNativeSeparators(filePath), entry));
}

// Folds numbers and string lists into the types that decode produces, so a value just set behaves
// like one loaded from the file. An int 5 becomes a LongLong 5, the one type integerValue accepts.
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
    // Nothing can be connected to the signals yet, so a problem found while loading has to be read
    // through problem() once the object exists.
    load();
}

QString UserDefaults::defaultFilePath()
{
    return AppPaths::configDir() + QStringLiteral("/defaults.json");
}

// An absent key gives an invalid variant, whose type matches nothing, so the typed getters answer
// the same for a missing value and for one of another type. No conversion is tried here; the plain
// getters do that.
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
        // A single element that is not a string refuses the whole list, whereas an empty list is a
        // valid result and not an absent one.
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
        // Text that is not a number converts to 0, so "no", "0" and empty text are false, while
        // "1", "-2" and "0.5" are true.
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
        // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(value.toDouble());
    case QMetaType::QString:
        // Going through a double lets "2.9" read as 2 and "1e3" as 1000, which a direct integer
        // conversion would refuse.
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
    // Setting an invalid variant means removal, so the map never gets an entry without a value
    // from here.
    if (!value.isValid()) {
        remove(key);
        return;
    }
    const QVariant stored = normalized(value);
    const auto existing = m_values.constFind(key);
    // The types are compared first because variants compare numbers across types: an integer 1
    // equals a double 1.0, yet replacing one with the other changes what the typed getters return
    // and must be written. An unchanged value causes neither a write nor a signal.
    if (existing != m_values.constEnd() && existing->typeId() == stored.typeId() && *existing == stored) return;
    m_values.insert(key, stored);
    // Saving comes before the signal, so a handler that asks for lastWriteSucceeded or problem
    // learns the outcome of this very change.
    save();
    emit valueChanged(key);
}

void UserDefaults::remove(const QString &key)
{
    // Removing an absent key neither rewrites the file nor signals.
    if (m_values.remove(key) == 0) return;
    save();
    emit valueChanged(key);
}

void UserDefaults::load()
{
    const auto read = RegularFile::readWhole(m_filePath, maxFileBytes);
    // A missing file is the normal first start: the map stays empty, no problem is told, and the
    // file appears with the first change.
    if (!read && read.error().missing()) return;
    // These cases go to a method that can rename the thing out of the way. Other read failures,
    // handled next, leave the file where it is.
    if (!read && (read.error().notAFile() || read.error().tooLarge())) {
        setAsideUnread(read.error());
        return;
    }
    if (!read) {
        qCWarning(lcSettings) << "cannot read the user defaults:" << read.error().description();
        setProblem(QStringLiteral("Settings could not be read (%1): Quillet uses its defaults for now.")
                       .arg(read.error().description()),
                   false);
        return;
    }
    const QByteArray &bytes = *read;

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Text that parses but lacks an object under "values", such as [] or {}, is treated as damaged
    // as well, so it is kept aside and not taken for empty settings.
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value("values").isObject()) {
        recoverDamaged(bytes);
        return;
    }
    // One value this version cannot decode costs that value alone, never the others.
    const QJsonObject values = document.object().value("values").toObject();
    QJsonObject undecodable;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (auto value = decode(it.value()))
            m_values.insert(it.key(), *value);
        else
            undecodable.insert(it.key(), it.value());
    }
    if (undecodable.isEmpty()) return;
    const QStringList keys = undecodable.keys();
    const std::optional<QString> aside = keepAside(undecodable);
    if (!aside) m_undecodable = undecodable; // nothing of them may be lost: they stay in the file
    qCWarning(lcSettings) << "user defaults values that cannot be decoded:" << keys << "kept in"
                          << aside.value_or(m_filePath);
    const bool one = keys.size() == 1;
    const QString where = aside ? QStringLiteral("kept in %1.").arg(QFileInfo(*aside).fileName())
                                : QStringLiteral("left in the settings file.");
    // The notice is set before the save below and marked as not coming from a write. A successful
    // save therefore leaves it standing, while a failed one replaces it with its own message.
    setProblem(one ? QStringLiteral("One setting could not be read and uses its default (%1). Its stored value is %2")
                         .arg(keys.constFirst(), where)
                   : QStringLiteral("%1 settings could not be read and use their defaults (%2). Their stored values "
                                    "are %3")
                         .arg(QString::number(keys.size()), keys.join(QStringLiteral(", ")), where),
               false);
    // Kept aside, they leave the settings file at once, so the next start has nothing more to say.
    if (aside) save();
}

void UserDefaults::setAsideUnread(const RegularFile::ReadError &error)
{
    const QString what = error.description();
    qCWarning(lcSettings).noquote() << "the user defaults file is not read:" << what;
    // A folder may hold anything of the user's and stays where it is; anything else is only renamed, never
    // opened or read, so the settings start from their defaults and the next change writes a file in its place.
    if (error.entry.kind != RegularFile::Kind::folder) {
        const QString aside = asidePath(m_filePath);
        // A failed rename falls through to the messages below, which promise no kept copy.
        if (RegularFile::setAside(m_filePath, aside)) {
            setProblem(QStringLiteral("Settings could not be read: %1. It is kept as %2, and Quillet starts from "
                                      "its defaults.")
                           .arg(what, QFileInfo(aside).fileName()),
                       false);
            return;
        }
    }
    // Reached for a folder, or when the rename failed. An oversized file gets a text about reading
    // alone; anything else gets the one saying that settings cannot be saved.
    setProblem(error.tooLarge()
                   ? QStringLiteral("Settings could not be read: %1, and Quillet starts from its defaults.").arg(what)
                   : inTheWay(m_filePath, error.entry),
               false);
}

void UserDefaults::recoverDamaged(const QByteArray &bytes)
{
    const UserDefaultsRecovery::Result recovered = UserDefaultsRecovery::recover(bytes);
    // Keys are lost in two ways: recovery finds the name but no whole value, or the value is whole
    // JSON that decode refuses. Both end up in this one list for the notice.
    QStringList lost = recovered.lostKeys;
    for (auto it = recovered.values.begin(); it != recovered.values.end(); ++it) {
        if (auto value = decode(it.value()))
            m_values.insert(it.key(), *value);
        else
            lost.append(it.key()); // still in the damaged file, which is kept whole
    }
    const QString aside = asidePath(m_filePath);
    // The bytes already in memory are written under the aside name only if the rename fails. The
    // damaged file then still stands at its old path, but a copy exists, so the save below may
    // replace it.
    const bool keptAside = QFile::rename(m_filePath, aside) || PrivateFiles::replace(aside, bytes).has_value();
    qCWarning(lcSettings) << "the user defaults file is damaged; kept aside:" << keptAside << aside << "with"
                          << m_values.size() << "values read back and" << lost << "lost";
    // What was read back is the settings file from now on, before any change is made; never in place of the
    // only copy of the damaged file.
    if (keptAside && !m_values.isEmpty()) save();
    // The map was empty before recovery, as loading runs once from the constructor, so its size is
    // the number of settings read back. An empty name tells the notice that no copy was kept.
    setProblem(
        damagedFileNotice(keptAside ? QFileInfo(aside).fileName() : QString(), int(m_values.size()), lost, recovered),
        false);
}

std::optional<QString> UserDefaults::keepAside(const QJsonObject &values) const
{
    const QString aside = asidePath(m_filePath);
    // The same layout as the settings file, with the values in their raw stored form: passing them
    // through encode is impossible, since decode gave nothing for them.
    const QJsonObject document{{"version", 1}, {"values", values}};
    const auto written = PrivateFiles::replace(aside, QJsonDocument(document).toJson(QJsonDocument::Indented));
    if (!written) {
        qCWarning(lcSettings) << "cannot keep undecodable settings aside:" << written.error();
        return std::nullopt;
    }
    return aside;
}

void UserDefaults::save()
{
    // The undecodable values go in first so that a live value under the same key overwrites its
    // old raw form.
    QJsonObject values = m_undecodable;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        values.insert(it.key(), encode(it.value()));
    const QJsonObject document{{"version", 1}, {"values", values}};

    PrivateFiles::makeFolder(QFileInfo(m_filePath).absolutePath());
    const auto written = PrivateFiles::replace(m_filePath, QJsonDocument(document).toJson(QJsonDocument::Indented));
    // Updated before setProblem, whose signal may lead a handler to read it.
    m_lastWriteSucceeded = written.has_value();
    if (written) {
        // Clears just a message that a failed write left behind. A notice from loading stays,
        // because a good write does not undo what was lost or set aside.
        if (m_problemFromWrite) setProblem(QString(), false);
        return;
    }
    qCWarning(lcSettings) << "cannot write the user defaults:" << written.error();
    // Looking at the path after the failure separates something standing in the file's place,
    // which the user can move, from other causes, for which the write error itself is shown.
    const RegularFile::Entry standing = RegularFile::look(m_filePath);
    setProblem(standing.inTheWay()
                   ? inTheWay(m_filePath, standing)
                   : QStringLiteral("Settings could not be saved (%1). Changes last until Quillet quits.")
                         .arg(written.error()),
               true);
}

void UserDefaults::setProblem(const QString &problem, bool fromWrite)
{
    // The flag changes even when the text does not. If loading found a folder in the way and a
    // save then fails with the same text, no second signal goes out, but the problem now counts as
    // a write problem and the next successful save clears it.
    m_problemFromWrite = fromWrite;
    if (problem == m_problem) return;
    m_problem = problem;
    emit problemChanged();
}
