#include "devcloud/StandInAnswer.h"

namespace devcloud {

QString standInAnswer(const QString &question)
{
    QString topic = question.simplified();
    while (!topic.isEmpty() && QStringLiteral("?!.").contains(topic.back()))
        topic.chop(1);
    if (topic.isEmpty()) topic = QStringLiteral("your question");
    if (topic.size() > 120) topic = topic.left(120) + QChar(0x2026);
    return QStringLiteral("Here is a short answer about \u201c%1\u201d: start with the main point, give one concrete "
                          "example from your own work, and close with what you learned.")
        .arg(topic);
}

QStringList standInDeltas(const QString &answer, int pieces)
{
    const QStringList words = answer.split(QLatin1Char(' '));
    const qsizetype perPiece = std::max<qsizetype>(1, (words.size() + pieces - 1) / pieces);
    QStringList deltas;
    for (qsizetype i = 0; i < words.size(); i += perPiece) {
        QString piece = words.mid(i, perPiece).join(QLatin1Char(' '));
        if (i + perPiece < words.size()) piece += QLatin1Char(' ');
        deltas.append(piece);
    }
    return deltas;
}

} // namespace devcloud
