#pragma once

#include "assist/AssistEvidence.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One answer request as the app fills it. `action`, `smartMode`, `promptLayer` and `skipCache` travel with
// the request for the caller's own use and are not sent.
struct AssistRequest {
    QString message;
    std::optional<QString> inputSource;
    QString requestID; // a new UUID when built by newRequestID()
    std::optional<QString> modeID;
    std::optional<QString> action;
    std::optional<QString> transcriptTail;
    std::optional<QString> screenText;
    QString context;
    std::optional<QString> answerPreferences;
    bool stream = true;
    std::optional<QString> screenImageBase64;
    bool useCloudKB = false;
    bool smartMode = false;
    bool usesScreen = false;
    QString promptLayer;
    bool skipCache = false;
    QString speedMode;
    std::optional<QString> clientSessionID;
    std::optional<QJsonObject> screenContext;
    QString profile;
    std::optional<QString> revision;
    std::optional<QString> previousAnswer;
    std::optional<AssistEvidence> evidence;

    static QString newRequestID(); // 36 characters, upper case
};

// The JSON body of POST v1/assist.
namespace AssistRequestBody {

// `streamed`: the answer is read as a stream (the request asks for it and someone takes the deltas).
QJsonObject build(const AssistRequest &request, bool streamed, bool supportsEvidence, bool supportsFullDocuments);
// The grounding: the evidence object (with an empty "context") when the service takes it, else plain text.
QJsonObject contextFields(const AssistRequest &request, bool supportsEvidence, bool supportsFullDocuments);
QJsonObject revisionFields(const AssistRequest &request);

} // namespace AssistRequestBody
