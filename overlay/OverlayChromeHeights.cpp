/*
 * Keeps one height report per source object and publishes the sum from a queued apply, so the
 * total property keeps its old value until the event loop gets there.
 */
#include "overlay/OverlayChromeHeights.h"

QMap<QString, qreal> OverlayChromeHeights::merged(const QList<Report> &reports)
{
    QMap<QString, qreal> heights;
    for (const Report &report : reports)
        heights.insert(report.name, report.height);
    return heights;
}

qreal OverlayChromeHeights::total(const QMap<QString, qreal> &heights)
{
    qreal sum = 0;
    for (const qreal height : heights)
        sum += height;
    return sum;
}

void OverlayChromeHeights::report(QObject *source, const QString &name, qreal height)
{
    if (!source) return;
    const auto found = std::find_if(m_reports.begin(), m_reports.end(),
                                    [source](const Report &report) { return report.source == source; });
    if (found != m_reports.end()) {
        // Updating in place keeps the source's position in the list, which decides whose height
        // wins when two sources share a name.
        found->name = name;
        found->height = height;
    } else {
        m_reports.append({source, name, height});
        connect(source, &QObject::destroyed, this, [this, source] { withdraw(source); });
    }
    schedule();
}

void OverlayChromeHeights::withdraw(QObject *source)
{
    if (m_reports.removeIf([source](const Report &report) { return report.source == source; }) > 0) schedule();
}

void OverlayChromeHeights::schedule()
{
    if (std::exchange(m_scheduled, true)) return;
    QMetaObject::invokeMethod(this, &OverlayChromeHeights::apply, Qt::QueuedConnection);
}

void OverlayChromeHeights::apply()
{
    // Cleared before the signal goes out, so a report made by a connected slot queues another pass
    // instead of being lost.
    m_scheduled = false;
    m_applied = total(heights());
    emit heightsApplied(m_applied);
}
