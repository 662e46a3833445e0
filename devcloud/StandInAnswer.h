#pragma once

#include <QString>
#include <QStringList>

namespace devcloud {

// The stand-in's answer to a question: a short fixed-shape text made from the question's own words, so
// that a development run shows an answer streaming in. It is not a model and knows nothing.
QString standInAnswer(const QString &question);
// The answer cut into the few pieces the stand-in streams, at word boundaries; joined they give the answer.
QStringList standInDeltas(const QString &answer, int pieces = 4);

} // namespace devcloud
