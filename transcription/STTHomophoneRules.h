#pragma once

#include "transcription/HomophoneFix.h"

#include <QByteArray>
#include <QList>

// The bundled rule file of phrases that speech recognition writes in place of technical terms ("use
// effect" for "useEffect"), turned into case-insensitive whole-word corrections.
namespace STTHomophoneRules {

// "(?i)\b" + the space-separated words of `heard`, each escaped, joined by "\s+" + "\b"; empty without words.
QString regexPattern(const QString &heard);

// The corrections of a rule file, longest pattern first (equal lengths in file order). A file that is
// not valid JSON of the expected shape gives none.
QList<HomophoneFix> fixesFromJson(const QByteArray &json);

// The corrections of the bundled resource, read once on first use.
const QList<HomophoneFix> &supplementalFixes();

} // namespace STTHomophoneRules
