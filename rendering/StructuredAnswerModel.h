/*
 * Presents one answer to QML as two body models fed from a single payload. The payload and the
 * streaming flag decide what the bodies hold, the background flag decides the panel colour, and
 * one shared signal makes bindings on the non-constant properties read again.
 */
#pragma once

#include "rendering/AnswerBodyModel.h"
#include "rendering/CodingPayload.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// A structured coding answer: the code panel first, highlighted only once the answer is complete, and
// the explanation below it.
class StructuredAnswerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CodingPayload payload READ payload WRITE setPayload NOTIFY contentChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming WRITE setStreaming NOTIFY contentChanged)
    Q_PROPERTY(bool opaqueBackground READ opaqueBackground WRITE setOpaqueBackground NOTIFY contentChanged)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY contentChanged)
    Q_PROPERTY(bool hasProse READ hasProse NOTIFY contentChanged)
    Q_PROPERTY(QColor panelColor READ panelColor NOTIFY contentChanged)
    Q_PROPERTY(AnswerBodyModel *codeBody READ codeBody CONSTANT)
    Q_PROPERTY(AnswerBodyModel *proseBody READ proseBody CONSTANT)
public:
    // QML creates the type through this constructor, which needs no arguments.
    explicit StructuredAnswerModel(QObject *parent = nullptr);
    StructuredAnswerModel(CodeHighlightCache &codes, ProseLineCache &prose, QObject *parent = nullptr);

    CodingPayload payload() const { return m_payload; }
    void setPayload(const CodingPayload &payload);
    bool isStreaming() const { return m_streaming; }
    void setStreaming(bool streaming);
    bool opaqueBackground() const { return m_opaqueBackground; }
    void setOpaqueBackground(bool opaque);

    // Asks the body rather than the payload, so the answer is current once refresh() has run.
    bool hasCode() const { return m_codeBody.count() > 0; }
    bool hasProse() const { return m_proseBody.count() > 0; }
    QColor panelColor() const;
    // Points at a member: the pointer stays the same for the model's lifetime and must not be
    // deleted or used after it.
    AnswerBodyModel *codeBody() { return &m_codeBody; }
    AnswerBodyModel *proseBody() { return &m_proseBody; }

signals:
    void contentChanged();

private:
    void refresh();

    CodingPayload m_payload;
    // Passed on inverted: code is highlighted while this is false.
    bool m_streaming = false;
    bool m_opaqueBackground = false;
    AnswerBodyModel m_codeBody;
    AnswerBodyModel m_proseBody;
};
