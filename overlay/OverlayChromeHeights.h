#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Collects the heights the overlay's chrome rows ("windowControls", "composer", "notice", "actions",
// "toolbar") report by name; their sum is the collapsed panel's height. Reports arrive in view order and
// for a name reported by more than one view the later one wins. Any number of reports within one
// event-loop turn lead to one `heightsApplied`.
// QML: OverlayChromeProbe { collector: ...; name: "composer" } reports its parent's height.
class OverlayChromeHeights : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal total READ total NOTIFY heightsApplied)
public:
    struct Report {
        const QObject *source = nullptr;
        QString name;
        qreal height = 0;
    };

    using QObject::QObject;

    // The merged heights: each name once, with the value of its last report in view order.
    static QMap<QString, qreal> merged(const QList<Report> &reports);
    static qreal total(const QMap<QString, qreal> &heights);

    // A view reports (or re-reports) its height under a name; withdrawing drops it, as does its destruction.
    Q_INVOKABLE void report(QObject *source, const QString &name, qreal height);
    Q_INVOKABLE void withdraw(QObject *source);

    QMap<QString, qreal> heights() const { return merged(m_reports); }
    qreal total() const { return m_applied; }

signals:
    void heightsApplied(qreal total);

private:
    void schedule();
    void apply();

    QList<Report> m_reports; // in the order the views first reported
    qreal m_applied = 0;
    bool m_scheduled = false;
};
