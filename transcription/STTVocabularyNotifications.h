#pragma once

#include <QObject>

// Announces that the material recognition vocabularies are built from has changed (the knowledge library
// imported documents), so a vocabulary built earlier is out of date. A running meeting keeps its
// vocabulary; the next start of listening builds a new one.
class STTVocabularyNotifications : public QObject {
    Q_OBJECT
public:
    static STTVocabularyNotifications *instance();
    static void postChanged() { emit instance()->didChange(); }

signals:
    void didChange();

private:
    STTVocabularyNotifications() = default;
};
