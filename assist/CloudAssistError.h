#pragma once

#include <QString>

#include <optional>

// Why the cloud answer service gave no (complete) answer.
struct CloudAssistError {
    enum class Kind {
        quota,       // HTTP 429
        server,      // an unusable answer (capability check, empty answer)
        http,        // any other unsuccessful status
        connection,  // the stream ended or broke before any text
        interrupted, // the stream ended or broke after some text
        provider,    // the service has no model provider available
        tooLong,     // the answer grew past the size limit; the text shown so far stands
    };

    Kind kind = Kind::server;
    QString text;   // the payload; for `http` the detail ("HTTP " and the status when the body gave none)
    int status = 0; // `http` only
    std::optional<int> retryAfter; // `http` only: the "Retry-After" seconds

    static CloudAssistError quota(QString text) { return {Kind::quota, std::move(text)}; }
    static CloudAssistError server(QString text) { return {Kind::server, std::move(text)}; }
    static CloudAssistError http(int status, QString detail, std::optional<int> retryAfter = std::nullopt)
    {
        return {Kind::http, std::move(detail), status, retryAfter};
    }
    static CloudAssistError connection(QString text) { return {Kind::connection, std::move(text)}; }
    static CloudAssistError interrupted(QString text) { return {Kind::interrupted, std::move(text)}; }
    static CloudAssistError provider(QString text) { return {Kind::provider, std::move(text)}; }
    static CloudAssistError tooLong()
    {
        return {Kind::tooLong, QStringLiteral("The answer was too long and was cut off here.")};
    }

    // Every case describes itself by its text.
    QString description() const { return text; }

    bool operator==(const CloudAssistError &) const = default;
};
