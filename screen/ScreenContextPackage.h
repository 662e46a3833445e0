#pragma once

#include "settings/ScreenCaptureScope.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// What kind of content a screen capture shows.
enum class ScreenScene { codingPlatform, ideEditor, terminalError, slides, spreadsheet, browser, unknown };
// The part one recognised text block plays.
enum class ScreenOCRBlockRole { problem, example, code, error, prose };

namespace ScreenScenes {
QString rawValue(ScreenScene scene);
std::optional<ScreenScene> fromRawValue(const QString &raw); // exact, case-sensitive
} // namespace ScreenScenes

namespace ScreenOCRBlockRoles {
QString rawValue(ScreenOCRBlockRole role);
std::optional<ScreenOCRBlockRole> fromRawValue(const QString &raw); // exact, case-sensitive
} // namespace ScreenOCRBlockRoles

struct ScreenOCRBlock {
    ScreenOCRBlockRole role = ScreenOCRBlockRole::prose;
    QString text;

    bool operator==(const ScreenOCRBlock &) const = default;
};

// Why a screen-context object could not be read: the key at fault and what was wrong with it.
struct ScreenContextDecodeError {
    QString key; // "" for the object itself; "ocrBlocks[2].role" inside a block
    QString problem;
    QString description() const;
};

// What one capture tells an answer about the screen; its JSON form is the screen-context object. A plain
// value: copied, compared and encoded on any thread.
struct ScreenContextPackage {
    ScreenScene scene = ScreenScene::unknown;
    QString windowTitle;
    ScreenCaptureScope captureScope = ScreenCaptureScope::fullDisplay;
    QString captureMethod;
    QList<ScreenOCRBlock> ocrBlocks;
    QString ocrText;
    double ocrQuality = 0; // a package whose quality is NaN is not equal to itself
    bool imageAttached = false;
    qint64 captureMs = 0;
    qint64 ocrMs = 0;
    QString contentHash;
    bool screenChanged = false;
    std::optional<QString> accessibilityHint; // no hint writes no key; "" is a hint

    bool operator==(const ScreenContextPackage &) const = default;

    // One compact JSON object, keys in the order of the fields above. JSON has no NaN or infinity: a
    // quality that is not finite is written as the string "NaN", "Infinity" or "-Infinity", which
    // decoding reads back.
    QByteArray encoded() const;
    static std::expected<ScreenContextPackage, ScreenContextDecodeError> decode(const QByteArray &json);
    // The same from an already parsed value (the object inside a larger document). All or nothing: the
    // first fault, in field order, ends decoding.
    static std::expected<ScreenContextPackage, ScreenContextDecodeError> fromJson(const QJsonValue &value);
};
