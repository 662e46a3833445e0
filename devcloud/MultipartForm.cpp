/*
 * Splits a multipart/form-data body into its parts by searching for the boundary that the
 * Content-Type names. The whole body must be in memory. A single offset moves from part to part,
 * and any deviation ends the parse with an error text instead of the parts found so far.
 */
#include "devcloud/MultipartForm.h"

namespace devcloud {

namespace {

// Returns an empty array for another media type or a missing boundary, which the caller treats as
// an error.
QByteArray boundaryOf(QByteArrayView contentType)
{
    const QList<QByteArray> fields = contentType.toByteArray().split(';');
    if (fields.isEmpty() || fields.first().trimmed().toLower() != "multipart/form-data") return {};
    for (const QByteArray &field : fields.mid(1)) {
        const QByteArray item = field.trimmed();
        if (!item.toLower().startsWith("boundary=")) continue;
        // Skips the nine characters of "boundary=". Only the comparison above is lower-cased; the
        // boundary keeps its case, since it must match the body byte for byte.
        QByteArray value = item.mid(9);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// The value of `parameter` in a Content-Disposition field ("form-data; name=\"file\"; filename=\"a.pdf\"").
QByteArray dispositionParameter(const QByteArray &field, const QByteArray &parameter)
{
    const QByteArray key = parameter + "=\"";
    for (qsizetype at = field.indexOf(key); at >= 0; at = field.indexOf(key, at + 1)) {
        // Whole parameter names only: "name" must not match inside "filename".
        if (at > 0 && field.at(at - 1) != ' ' && field.at(at - 1) != ';') continue;
        const qsizetype start = at + key.size();
        const qsizetype end = field.indexOf('"', start);
        if (end < 0) return {};
        return field.mid(start, end - start);
    }
    return {};
}

} // namespace

std::expected<QList<FormPart>, QString> parseMultipartForm(QByteArrayView contentType, const QByteArray &body)
{
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty()) return std::unexpected(QStringLiteral("Expected a multipart/form-data body."));
    const QByteArray first = "--" + boundary + "\r\n";
    // The line break before a boundary belongs to the delimiter, so it does not end up in the
    // part's data.
    const QByteArray delimiter = "\r\n--" + boundary;
    if (!body.startsWith(first)) return std::unexpected(QStringLiteral("The form does not start with its boundary."));

    QList<FormPart> parts;
    qsizetype at = first.size();
    while (true) {
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0) return std::unexpected(QStringLiteral("A form part has no end to its header."));
        FormPart part;
        for (const QByteArray &line : body.mid(at, headEnd - at).split('\n')) {
            const QByteArray field = line.trimmed();
            const qsizetype colon = field.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = field.left(colon).trimmed().toLower();
            const QByteArray value = field.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = dispositionParameter(value, "name");
                part.fileName = dispositionParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headEnd + 4;
        // The data is not interpreted, so binary content and blank lines within it pass through
        // unchanged.
        const qsizetype dataEnd = body.indexOf(delimiter, dataStart);
        if (dataEnd < 0) return std::unexpected(QStringLiteral("A form part is not closed by the boundary."));
        part.data = body.mid(dataStart, dataEnd - dataStart);
        parts.append(std::move(part));
        at = dataEnd + delimiter.size();
        // The two bytes after a boundary decide: with boundary "x", "--x--" ends the form, while
        // "--x" and a line break opens another part.
        if (body.mid(at, 2) == "--") return parts;
        if (body.mid(at, 2) != "\r\n") return std::unexpected(QStringLiteral("A form boundary is malformed."));
        at += 2;
    }
}

} // namespace devcloud
