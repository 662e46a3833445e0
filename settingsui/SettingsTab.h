#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The pages of the settings workspace, the words every other part uses to ask for one. Each page
// carries its own title, symbol and one-line subtitle, so no view keeps a second table of page texts.
class SettingsTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SettingsTab only names the pages")
public:
    // Capitalised for QML; the raw values ("home", "gettingStarted", ...) are the lower-case names.
    enum class Tab { Home, GettingStarted, Account, Assist, Modes, Knowledge, Privacy };
    Q_ENUM(Tab)

    // Every tab in declaration order.
    static QList<Tab> allCases();
    static QString rawValue(Tab tab);
    // The tab whose raw value is exactly `raw` (case and blanks count).
    static std::optional<Tab> fromRawValue(const QString &raw);
    static QString title(Tab tab);
    static QString icon(Tab tab);
    static QString subtitle(Tab tab);
    // The tab actually shown for a requested one: the general and knowledge pages give way to the guide.
    static Tab normalize(Tab tab);
};

// A section an opener may ask the workspace to reveal. The workspace has none to reveal today, so the
// value travels and is kept, and nothing reads it.
namespace SettingsAdvancedSection {
std::optional<QString> fromRawValue(const QString &raw);
}
