#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One answer mode: what the assistant is tuned for (an interview, a coding round, a team discussion...).
struct AssistMode {
    QString id;
    QString name;
    QString icon; // a symbol name, mapped to an icon by the views
    std::optional<QString> section;
    QString description;
    QString promptAddendum; // the mode's instruction text for the answer service
    bool webSearchEnabled = false;
    bool gitSearchEnabled = false;
    bool isBuiltIn = false;

    bool operator==(const AssistMode &) const = default;

    static const QStringList selectableModeIds; // "interview", "coding", "team_meet"

    static QList<AssistMode> builtInPresets();
    static QList<AssistMode> selectablePresets();
    static QString selectableModeId(const std::optional<QString> &id);

    QJsonObject toJson() const;
    static std::optional<AssistMode> fromJson(const QJsonObject &object);
    // A list decodes whole or not at all.
    static std::optional<QList<AssistMode>> listFromJson(const QByteArray &json);
    static QByteArray listToJson(const QList<AssistMode> &modes);
};
