#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What one key press does to an open action menu, as the menu view carries it out.
struct ActionMenuStep {
    Q_GADGET
    QML_VALUE_TYPE(actionMenuStep)
    Q_PROPERTY(bool consumed MEMBER consumed CONSTANT)
    Q_PROPERTY(int activeIndex MEMBER activeIndex CONSTANT)
    Q_PROPERTY(bool dismiss MEMBER dismiss CONSTANT)
    Q_PROPERTY(int activate MEMBER activate CONSTANT)
    Q_PROPERTY(int focusStep MEMBER focusStep CONSTANT)
public:
    bool consumed = false; // false: the key passes on untouched
    int activeIndex = 0;
    bool dismiss = false;
    int activate = -1; // the row to run after the menu closed, -1 for none
    int focusStep = 0; // move the keyboard focus on (1) or back (-1) after the menu closed; 0 stays

    bool operator==(const ActionMenuStep &) const = default;
};
