/*
 * Reads a message's file entry, writes it back in the chat's key order, and makes changed copies.
 * Both writers share orderedFields, so the keys they emit and their conditions stay the same.
 * Optional keys are written only when present, so an entry read from minimal JSON writes back with
 * the same optional keys.
 */
#include "src/core/models/file_metadata.h"

#include "src/core/models/json_reader.h"
#include "src/core/models/ordered_json.h"

namespace tl {

FileMetadata FileMetadata::fromJson(const QJsonObject& entry)
{
    const JsonReader r(entry, "FileMetadata");
    FileMetadata f;
    f.fileName = r.text("file_name", f.fileName);
    f.fileSize = r.integer("file_size", 0);
    f.mimeType = r.text("mime_type", f.mimeType);
    f.url = r.text("url", QString());
    f.width = r.optionalInteger("width");
    f.height = r.optionalInteger("height");
    f.caption = r.optionalText("caption");
    f.durationMs = r.optionalInteger("duration_ms");
    f.isFolder = r.trueOnly("is_folder");
    f.folderFileCount = r.optionalInteger("folder_files");
    return f;
}

namespace {

// Builds the key list once for both writers. The four base keys always come first, then the
// optional keys in this fixed order.
json::OrderedFields orderedFields(const FileMetadata& f)
{
    using namespace Qt::StringLiterals;
    json::OrderedFields fields{
        {"file_name"_L1, f.fileName},
        {"file_size"_L1, f.fileSize},
        {"mime_type"_L1, f.mimeType},
        {"url"_L1, f.url},
    };
    if (f.width)
        fields.append({"width"_L1, *f.width});
    if (f.height)
        fields.append({"height"_L1, *f.height});
    // An empty caption is left out, just like a missing one.
    if (f.caption && !f.caption->isEmpty())
        fields.append({"caption"_L1, *f.caption});
    if (f.durationMs)
        fields.append({"duration_ms"_L1, *f.durationMs});
    // false is never written, so a folder flag reads back as false when absent.
    if (f.isFolder)
        fields.append({"is_folder"_L1, true});
    if (f.folderFileCount)
        fields.append({"folder_files"_L1, *f.folderFileCount});
    return fields;
}

} // namespace

QJsonObject FileMetadata::toJson() const
{
    QJsonObject object;
    // QJsonObject keeps its keys sorted, so this form loses the order; toJsonBytes keeps it.
    for (const auto& [key, value] : orderedFields(*this))
        object.insert(key, value);
    return object;
}

QByteArray FileMetadata::toJsonBytes() const
{
    // The order of the list is kept in the bytes, unlike the QJsonObject form.
    return json::orderedObject(orderedFields(*this));
}

FileMetadata FileMetadata::copyWith(const Changes& c) const
{
    FileMetadata f = *this;
    // Only given changes are copied over, so a field can be changed but not cleared.
    if (c.caption)
        f.caption = c.caption;
    if (c.durationMs)
        f.durationMs = c.durationMs;
    if (c.folderFileCount)
        f.folderFileCount = c.folderFileCount;
    if (c.height)
        f.height = c.height;
    if (c.isFolder)
        f.isFolder = *c.isFolder;
    if (c.width)
        f.width = c.width;
    return f;
}

} // namespace tl
