#pragma once

#include "support/RegularFile.h"

#include <QJsonObject>
#include <QObject>
#include <QVariant>

// The user-defaults domain: one typed value per key, kept in a JSON file and written atomically on every
// change. Values keep their type (bool, integer, double, string, data, array, dictionary), so a reader
// can tell a stored 1 from a stored true or "1". Main thread only.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // Loads `filePath`. Something other than a file there (a named pipe, a device...) is never opened, and a
    // file larger than maxFileBytes is never read: it is renamed aside and the settings start from their
    // defaults; a folder stays where it is. Each is named in the problem. A file that cannot be parsed is kept aside
    // whole under a ".corrupt-<time>" name, and every value that can still be read from it loads (and is written back
    // at once); the problem says which settings were lost. A value that cannot be decoded (a type a newer version
    // writes, say) is kept aside alone in such a file, and every other value loads.
    explicit UserDefaults(QString filePath, QObject *parent = nullptr);

    static QString defaultFilePath();
    // Far above any real settings file (a few kilobytes), which is read whole at start and written whole at
    // every change.
    static constexpr qint64 maxFileBytes = qint64(16) << 20;

    QString filePath() const { return m_filePath; }
    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const { return m_values.keys(); }
    // The stored value with its own type (QMetaType::Bool, LongLong, Double, QString, QByteArray,
    // QVariantList, QVariantMap); invalid when absent.
    QVariant value(const QString &key) const { return m_values.value(key); }

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const; // a stored integer reads as a number too
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    // A list whose every element is a string; anything else gives nothing.
    std::optional<QStringList> stringListValue(const QString &key) const;

    // Lenient reads with conversions, giving false or zero when absent or unconvertible: numbers and
    // booleans convert into each other, and a string holding "true"/"yes" or a number converts too.
    bool plainBool(const QString &key) const;
    qint64 plainInteger(const QString &key) const;
    double plainDouble(const QString &key) const;

    // Values of other types are stored by their closest kind; int and uint become integers.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // False when the last write to disk failed (the values in memory still hold).
    bool lastWriteSucceeded() const { return m_lastWriteSucceeded; }

    // What the user should be told about the stored settings (values set aside, a file that cannot be read
    // or written), or empty. It changes only when the problem does, so each is told once.
    QString problem() const { return m_problem; }

signals:
    void valueChanged(const QString &key);
    void problemChanged();

private:
    void load();
    // Something other than a regular file, or one too large, stands where the file belongs: set aside when that
    // is safe, and told.
    void setAsideUnread(const RegularFile::ReadError &error);
    void recoverDamaged(const QByteArray &bytes);
    void save();
    void setProblem(const QString &problem, bool fromWrite);
    // Writes `values` (raw stored form) beside the file under a ".corrupt-<time>" name; the name or nothing.
    std::optional<QString> keepAside(const QJsonObject &values) const;

    QString m_filePath;
    QVariantMap m_values;
    // Stored values this version cannot decode and could not keep aside: written back as they were.
    QJsonObject m_undecodable;
    bool m_lastWriteSucceeded = true;
    QString m_problem;
    bool m_problemFromWrite = false;
};
