/*
 * Turns a KnowledgeIndex into the bytes of the library file and back. Writing runs through one
 * Writer whose buffer the write functions fill in turn; the keys stand in their final order in the
 * code, so nothing is sorted at run time. Reading checks and parses the bytes first, then hands
 * each array element to the read function for its type. The first fault ends the read, and its
 * message travels up through std::expected to the caller. No state outlives a call, but the two
 * directions must agree: a field added to a write function needs its counterpart in the matching
 * read function.
 */
#include "knowledge/KnowledgeLibraryFile.h"

#include "support/JsonCoding.h"
#include "support/StrictJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <charconv>
#include <cmath>

namespace {

// Writes JSON text directly: QJsonDocument neither escapes "/" nor writes 32-bit floats in their
// shortest form, and both are part of the file's fixed form.
class Writer {
public:
    // The write functions also append brackets and commas here directly, so keeping them balanced
    // is their task; Writer does not check it.
    QByteArray bytes;
    // Set by number() and not reset. The text then lacks a value, so encode looks at this flag
    // before it hands out the bytes.
    bool failed = false;

    // Works byte by byte on the UTF-8 form. Every character that needs escaping is a single byte
    // below 0x80, while the bytes of longer characters are all 0x80 or above and pass through
    // unchanged: "é" stays C3 A9.
    void string(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        bytes.append('"');
        for (const char c : utf8) {
            switch (c) {
            case '"':
                bytes.append("\\\"");
                break;
            case '\\':
                bytes.append("\\\\");
                break;
            case '/':
                bytes.append("\\/");
                break;
            case '\b':
                bytes.append("\\b");
                break;
            case '\f':
                bytes.append("\\f");
                break;
            case '\n':
                bytes.append("\\n");
                break;
            case '\r':
                bytes.append("\\r");
                break;
            case '\t':
                bytes.append("\\t");
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    bytes.append("\\u00").append(
                        QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0'));
                else
                    bytes.append(c);
            }
        }
        bytes.append('"');
    }

    // A template so that a float keeps its own type. The float nearest 0.1 is written as 0.1;
    // widened to double first, it would come out as 0.10000000149011612. Whole values get no
    // decimal point: 5.0 is written as 5.
    template <typename Number> void number(Number value)
    {
        if (!std::isfinite(value)) {
            failed = true;
            return;
        }
        // The shortest form of a double takes at most 24 characters, so 64 leave room to spare and
        // the error code of to_chars needs no look. The result has no terminating zero, which is
        // why its length is worked out from result.ptr.
        std::array<char, 64> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        bytes.append(buffer.data(), result.ptr - buffer.data());
    }

    void integer(qint64 value) { bytes.append(QByteArray::number(value)); }
    void uuid(const QUuid &id) { string(JsonCoding::uuidText(id)); }
    // Goes through number(), so a date that is not finite sets `failed` too.
    void date(const ReferenceDate &date) { number(date.seconds); }

    // Starts a member; `first` tells whether a comma is needed.
    void key(const char *name, bool &first)
    {
        // The caller owns `first`, one per object, starting as true. The name is written without
        // escaping, so it has to be a plain literal with no quotes or backslashes.
        if (!first) bytes.append(',');
        first = false;
        bytes.append('"').append(name).append("\":");
    }
};

// Key order is byte order, in which capitals come before small letters: "chunkCount" precedes
// "chunksBytes" because "C" sorts before "s". A new member has to go in at its sorted place. The
// comma operator makes sure the key is written before its value.
void writeDocument(Writer &out, const KnowledgeDocument &document)
{
    bool first = true;
    out.bytes.append('{');
    out.key("category", first), out.string(KnowledgeCategories::rawValue(document.category));
    out.key("chunkCount", first), out.integer(document.chunkCount);
    if (document.chunksBytes) out.key("chunksBytes", first), out.integer(*document.chunksBytes);
    if (document.chunksFile) out.key("chunksFile", first), out.string(*document.chunksFile);
    if (document.filePath) out.key("filePath", first), out.string(*document.filePath);
    out.key("id", first), out.uuid(document.id);
    out.key("importedAt", first), out.date(document.importedAt);
    out.key("name", first), out.string(document.name);
    out.bytes.append('}');
}

void writeChunk(Writer &out, const KnowledgeChunk &chunk)
{
    bool first = true;
    out.bytes.append('{');
    out.key("category", first), out.string(KnowledgeCategories::rawValue(chunk.category));
    out.key("documentId", first), out.uuid(chunk.documentId);
    out.key("documentName", first), out.string(chunk.documentName);
    // An absent embedding leaves the key out, while an empty one is written as []. readChunk keeps
    // the two apart, so both survive a round trip.
    if (chunk.embedding) {
        out.key("embedding", first);
        out.bytes.append('[');
        for (qsizetype i = 0; i < chunk.embedding->size(); ++i) {
            if (i > 0) out.bytes.append(',');
            out.number(chunk.embedding->at(i));
        }
        out.bytes.append(']');
    }
    out.key("id", first), out.uuid(chunk.id);
    out.key("text", first), out.string(chunk.text);
    if (chunk.title) out.key("title", first), out.string(*chunk.title);
    out.bytes.append('}');
}

void writeOverride(Writer &out, const SavedAnswerOverride &entry)
{
    bool first = true;
    out.bytes.append('{');
    out.key("createdAt", first), out.date(entry.createdAt);
    out.key("customAnswer", first), out.string(entry.customAnswer);
    out.key("id", first), out.uuid(entry.id);
    out.key("triggerQuestion", first), out.string(entry.triggerQuestion);
    out.bytes.append('}');
}

// An empty list gives [], not a missing key; readArray relies on that, since it refuses a root
// without the array.
template <typename T, typename WriteOne> void writeArray(Writer &out, const QList<T> &items, WriteOne writeOne)
{
    out.bytes.append('[');
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) out.bytes.append(',');
        writeOne(out, items.at(i));
    }
    out.bytes.append(']');
}

using Failure = std::unexpected<QString>;

// Returns the bare unexpected value, which converts to any std::expected with a QString error, so
// readers with different results can all return it directly.
Failure missing(const char *key)
{
    return Failure(QStringLiteral("\"%1\" is missing or malformed").arg(QLatin1String(key)));
}

// Empty text counts as present. A missing key reads as an undefined value, which is no string, so
// it ends in nullopt just like null or a number.
std::optional<QString> requiredString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// Missing or null reads as absent; any other non-string value is a fault.
std::expected<std::optional<QString>, QString> optionalString(const QJsonObject &object, const char *key)
{
    // The result has two levels: the outer error means a fault, an empty inner optional means the
    // key was absent. Callers test the outer one first.
    const QJsonValue value = object.value(QLatin1String(key));
    if (JsonCoding::isAbsent(value)) return std::optional<QString>();
    if (!value.isString()) return missing(key);
    return std::optional<QString>(value.toString());
}

// A JSON number without a fraction that fits 64 bits.
std::optional<qint64> integerValue(const QJsonValue &value)
{
    // Text such as "12" is refused, as only JSON numbers count. 12.0 passes as 12, and 2.5 fails
    // the trunc comparison below.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // The limit lies just under 2^63 (about 9.223e18), so the cast to qint64 on the next line
    // cannot overflow.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.2e18) return std::nullopt;
    // toInteger returns the whole number as Qt parsed it, where the double may have lost digits:
    // 9007199254740993 stays exact, though `number` holds 9007199254740992. The cast value is only
    // the fallback.
    return value.toInteger(qint64(number));
}

// Has the same two levels as optionalString: null gives an empty inner optional, 3.5 gives an
// error. Negative numbers pass, so a caller that cannot take them has to check.
std::expected<std::optional<qint64>, QString> optionalInteger(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (JsonCoding::isAbsent(value)) return std::optional<qint64>();
    const auto integer = integerValue(value);
    if (!integer) return missing(key);
    return std::optional<qint64>(*integer);
}

// A missing key, a value of the wrong type and a malformed UUID all come back as nullopt, so the
// caller reports them with one message.
std::optional<QUuid> uuidValue(const QJsonObject &object, const char *key)
{
    const auto text = requiredString(object, key);
    return text ? JsonCoding::uuidFromText(*text) : std::nullopt;
}

std::optional<KnowledgeCategory> categoryValue(const QJsonObject &object)
{
    const auto text = requiredString(object, "category");
    return text ? KnowledgeCategories::fromRawValue(*text) : std::nullopt;
}

// The key must hold an array, even if an empty one. Elements keep their order, and the first one
// that readOne refuses ends the read with that element's message; the items read so far are
// dropped.
template <typename T, typename ReadOne>
std::expected<QList<T>, QString> readArray(const QJsonObject &root, const char *key, ReadOne readOne)
{
    const QJsonValue value = root.value(QLatin1String(key));
    if (!value.isArray()) return missing(key);
    QList<T> items;
    const QJsonArray array = value.toArray();
    items.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject()) return Failure(QStringLiteral("\"%1\" holds a non-object").arg(QLatin1String(key)));
        auto item = readOne(element.toObject());
        if (!item) return Failure(item.error());
        items.append(std::move(*item));
    }
    return items;
}

} // namespace

namespace KnowledgeLibraryFile {

std::expected<QByteArray, QString> encode(const KnowledgeIndex &index)
{
    Writer out;
    bool first = true;
    out.bytes.append('{');
    out.key("chunks", first), writeArray(out, index.chunks, writeChunk);
    out.key("documents", first), writeArray(out, index.documents, writeDocument);
    if (index.embeddingDimension) out.key("embeddingDimension", first), out.integer(*index.embeddingDimension);
    if (index.embeddingRevision) out.key("embeddingRevision", first), out.integer(*index.embeddingRevision);
    out.key("overrides", first), writeArray(out, index.overrides, writeOverride);
    out.bytes.append('}');
    // Looked at once, after the last write, because the write functions return nothing. A NaN
    // between 1 and 2 in an embedding would have left [1,,2], so the whole result is refused.
    if (out.failed) return Failure(QStringLiteral("the library holds a number JSON cannot represent"));
    return out.bytes;
}

// Uses the same writeChunk as the library file. Line breaks inside the text are escaped and none
// is added at the end, so the result is always a single line.
QByteArray encodeChunk(const KnowledgeChunk &chunk)
{
    Writer out;
    writeChunk(out, chunk);
    return out.bytes;
}

std::expected<KnowledgeIndex, QString> decode(const QByteArray &bytes)
{
    // The Qt reader alone would take text that is not JSON and change it; such a file is refused whole.
    if (const auto fault = StrictJson::check(bytes)) return Failure(fault->description());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return Failure(error.errorString());
    if (!document.isObject()) return Failure(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();

    // Only the form of the records is judged from here on. Nothing compares chunkCount with the
    // chunks present, as a large document's chunks can lie in a file of their own.
    KnowledgeIndex index;
    auto documents = readArray<KnowledgeDocument>(root, "documents", readDocument);
    if (!documents) return Failure(documents.error());
    auto chunks = readArray<KnowledgeChunk>(root, "chunks", readChunk);
    if (!chunks) return Failure(chunks.error());
    auto overrides = readArray<SavedAnswerOverride>(root, "overrides", readOverride);
    if (!overrides) return Failure(overrides.error());
    const auto revision = optionalInteger(root, "embeddingRevision");
    if (!revision) return Failure(revision.error());
    const auto dimension = optionalInteger(root, "embeddingDimension");
    if (!dimension) return Failure(dimension.error());
    index.documents = std::move(*documents);
    index.chunks = std::move(*chunks);
    index.overrides = std::move(*overrides);
    // The dereference takes off only the outer level, so a missing or null key arrives in the
    // index as an empty optional.
    index.embeddingRevision = *revision;
    index.embeddingDimension = *dimension;
    return index;
}

std::expected<KnowledgeDocument, QString> readDocument(const QJsonObject &object)
{
    KnowledgeDocument document;
    const auto id = uuidValue(object, "id");
    if (!id) return missing("id");
    const auto name = requiredString(object, "name");
    if (!name) return missing("name");
    const auto category = categoryValue(object);
    if (!category) return missing("category");
    const auto importedAt = JsonCoding::exactReferenceDate(object.value(QLatin1String("importedAt")));
    if (!importedAt) return missing("importedAt");
    const auto chunkCount = integerValue(object.value(QLatin1String("chunkCount")));
    if (!chunkCount) return missing("chunkCount");
    auto filePath = optionalString(object, "filePath");
    if (!filePath) return Failure(filePath.error());
    auto chunksFile = optionalString(object, "chunksFile");
    // Only a file of the library's own folder: a name, never a path.
    if (!chunksFile ||
        (*chunksFile && (chunksFile->value().isEmpty() || chunksFile->value().contains(QLatin1Char('/')) ||
                         chunksFile->value().startsWith(QLatin1Char('.')))))
        return missing("chunksFile");
    // Missing and null both leave this empty. 0 is accepted; -1, 1.5 and text are faults.
    std::optional<qint64> chunksBytes;
    if (const QJsonValue bytes = object.value(QLatin1String("chunksBytes")); !JsonCoding::isAbsent(bytes)) {
        chunksBytes = integerValue(bytes);
        if (!chunksBytes || *chunksBytes < 0) return missing("chunksBytes");
    }
    // The values are matched by position. filePath and chunksFile have the same type, so swapping
    // them would still compile.
    return KnowledgeDocument{
        *id, *name, *category, *importedAt, *chunkCount, std::move(*filePath), std::move(*chunksFile), chunksBytes};
}

std::expected<KnowledgeChunk, QString> readChunk(const QJsonObject &object)
{
    const auto id = uuidValue(object, "id");
    if (!id) return missing("id");
    const auto documentId = uuidValue(object, "documentId");
    if (!documentId) return missing("documentId");
    const auto documentName = requiredString(object, "documentName");
    if (!documentName) return missing("documentName");
    const auto category = categoryValue(object);
    if (!category) return missing("category");
    const auto text = requiredString(object, "text");
    if (!text) return missing("text");
    auto title = optionalString(object, "title");
    if (!title) return Failure(title.error());

    // Stays empty for a missing or null key. An array gives a value even when it has no elements,
    // and a single element that is not a number refuses the whole chunk.
    std::optional<QList<float>> embedding;
    const QJsonValue values = object.value(QLatin1String("embedding"));
    if (!JsonCoding::isAbsent(values)) {
        if (!values.isArray()) return missing("embedding");
        const QJsonArray array = values.toArray();
        QList<float> vector;
        vector.reserve(array.size());
        for (const QJsonValue &value : array) {
            if (!value.isDouble()) return missing("embedding");
            // Qt reads numbers as doubles, so the value is narrowed back to the float it was
            // written from: 0.1 in the file becomes the float nearest 0.1 again.
            vector.append(float(value.toDouble()));
        }
        embedding = std::move(vector);
    }
    return KnowledgeChunk{*id, *documentId, *documentName, *category, std::move(*title), *text, std::move(embedding)};
}

std::expected<SavedAnswerOverride, QString> readOverride(const QJsonObject &object)
{
    const auto id = uuidValue(object, "id");
    if (!id) return missing("id");
    const auto question = requiredString(object, "triggerQuestion");
    if (!question) return missing("triggerQuestion");
    const auto answer = requiredString(object, "customAnswer");
    if (!answer) return missing("customAnswer");
    const auto createdAt = JsonCoding::exactReferenceDate(object.value(QLatin1String("createdAt")));
    if (!createdAt) return missing("createdAt");
    // Matched by position, with the question before the answer, whereas writeOverride puts the
    // answer first for its key order. Both are strings, so a mix-up would compile.
    return SavedAnswerOverride{*id, *question, *answer, *createdAt};
}

} // namespace KnowledgeLibraryFile
