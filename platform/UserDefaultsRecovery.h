#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What can still be read of a damaged user-defaults file ({"values": {"<key>": <stored value>, …}, …},
// written indented, one stored value per key): the longest valid run of its values from the start, then
// every later key and value that still parse where a key of the values object begins a line. Junk after
// a whole file, or a lost closing brace, costs nothing; a cut or a damaged stretch costs only the values
// in it.
namespace UserDefaultsRecovery {

struct Result {
    QJsonObject values;       // the stored values read back, as written
    QStringList lostKeys;     // keys still legible whose value could not be read, in file order
    bool damaged = false;     // some part of the values could not be read
    bool cutShort = false;    // the text ends before the values do: whatever followed is gone
    QString lastKeyBeforeCut; // the last key read back before the values end short
};

Result recover(QByteArrayView text);

} // namespace UserDefaultsRecovery
