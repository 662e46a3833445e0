/*
 * Turns the selectable assist mode presets into guide rows for QML, in their given order.
 */
#include "settingsui/ModesGuide.h"

#include "settings/AssistMode.h"

QList<ModesGuideEntry> ModesGuide::entries()
{
    const QList<AssistMode> modes = AssistMode::selectablePresets();
    QList<ModesGuideEntry> entries;
    // The last row is recognised by its id, so ids must be unique; with no presets, last() is not
    // reached.
    for (const AssistMode &mode : modes)
        entries.append({mode.id, mode.name, mode.description, mode.id == modes.last().id});
    return entries;
}

QVariantList ModesGuide::entryList() const
{
    QVariantList list;
    for (const ModesGuideEntry &entry : entries())
        list.append(QVariant::fromValue(entry));
    return list;
}
