#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

namespace devcloud {

// One part of a multipart/form-data body.
struct FormPart {
    QByteArray name;
    QByteArray fileName; // empty for a plain field
    QByteArray contentType;
    QByteArray data;
};

// The parts of a multipart/form-data body, with the boundary its Content-Type names; an error text when the
// body does not follow that form.
std::expected<QList<FormPart>, QString> parseMultipartForm(QByteArrayView contentType, const QByteArray &body);

} // namespace devcloud
