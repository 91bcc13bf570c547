/*
 * Adds missing AAC decoder-specific information to an MP4 file, using the first trak's mp4a entry.
 * withAacConfig walks moov down to esds with findChild and reads the channel count and sample
 * rate. It builds a two-byte AudioSpecificConfig and inserts it as a 0x05 descriptor after the
 * 13-byte decoder config. It then grows both descriptor lengths in place, adds the growth to every
 * enclosing box size and shifts chunk offsets past the insertion point. Any unexpected layout
 * gives nothing, and addAacConfig writes the file back only on success.
 */
#include "src/core/services/aac_config_fixup.h"

#include <QFile>
#include <QSaveFile>

#include <array>
#include <vector>

namespace tl {
namespace {

// Callers must keep at through at+3 inside b; there is no bounds check.
quint32 be32(const QByteArray& b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}

quint16 be16(const QByteArray& b, qsizetype at)
{
    return quint16((quint16(quint8(b[at])) << 8) | quint16(quint8(b[at + 1])));
}

void put32(QByteArray& b, qsizetype at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

struct Box {
    qsizetype start = 0; // offset of the size field
    // header is 8, or 16 for a box with a 64-bit size; end is one past the box's last byte.
    qsizetype header = 8;
    qsizetype end = 0;
};

// The child box of `type` within [from, to), or none.
std::optional<Box> findChild(const QByteArray& b, qsizetype from, qsizetype to, const char* type)
{
    qsizetype at = from;
    while (at + 8 <= to) {
        quint64 size = be32(b, at);
        qsizetype header = 8;
        // A size of 1 means a 64-bit size follows the type; 0 means the box runs to the end of the
        // range.
        if (size == 1) {
            if (at + 16 > to)
                return std::nullopt;
            size = (quint64(be32(b, at + 8)) << 32) | be32(b, at + 12);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - at);
        }
        // Rejecting sizes below the header keeps the loop moving at least 8 bytes per step; a box
        // running past the range ends the search.
        if (size < quint64(header) || quint64(to - at) < size)
            return std::nullopt;
        if (b.mid(at + 4, 4) == QByteArray(type, 4))
            return Box {at, header, at + qsizetype(size)};
        at += qsizetype(size);
    }
    return std::nullopt;
}

// A descriptor of the esds box: tag, then a length of 1 to 4 bytes of 7 bits each.
struct Descriptor {
    qsizetype start = 0;
    qsizetype lengthBytes = 0;
    qsizetype length = 0;
    qsizetype body() const { return start + 1 + lengthBytes; }
};

std::optional<Descriptor> readDescriptor(const QByteArray& b, qsizetype at, qsizetype to, quint8 tag)
{
    if (at >= to || quint8(b[at]) != tag)
        return std::nullopt;
    Descriptor d {at, 0, 0};
    qsizetype p = at + 1;
    // Each length byte gives 7 bits, with the high bit meaning another byte follows; for example,
    // 0x81 0x05 gives 133. More than four bytes, or a body past to, is rejected.
    for (;;) {
        if (p >= to || d.lengthBytes == 4)
            return std::nullopt;
        const quint8 byte = quint8(b[p++]);
        ++d.lengthBytes;
        d.length = (d.length << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    if (d.body() + d.length > to)
        return std::nullopt;
    return d;
}

// Writes a new length in the same number of bytes the descriptor had; false when it does not fit.
bool rewriteLength(QByteArray& b, const Descriptor& d, qsizetype length)
{
    // The byte count is kept so that no body moves; with one byte the length must stay below 128,
    // and 13 + 4 = 17 fits.
    if (length >= (qsizetype(1) << (7 * d.lengthBytes)))
        return false;
    for (qsizetype i = 0; i < d.lengthBytes; ++i) {
        const int shift = int(7 * (d.lengthBytes - 1 - i));
        quint8 byte = quint8((length >> shift) & 0x7f);
        if (i + 1 < d.lengthBytes)
            byte |= 0x80;
        b[d.body() - d.lengthBytes + i] = char(byte);
    }
    return true;
}

int frequencyIndex(quint32 rate)
{
    static constexpr std::array<quint32, 13> rates {
        96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    for (size_t i = 0; i < rates.size(); ++i)
        if (rates[i] == rate)
            return int(i);
    return -1;
}

} // namespace

std::optional<QByteArray> withAacConfig(const QByteArray& file)
{
    QByteArray b = file;
    std::vector<Box> path;
    const auto moov = findChild(b, 0, b.size(), "moov");
    if (!moov)
        return std::nullopt;
    path.push_back(*moov);
    Box parent = *moov;
    for (const char* type : {"trak", "mdia", "minf", "stbl", "stsd"}) {
        const auto child = findChild(b, parent.start + parent.header, parent.end, type);
        if (!child)
            return std::nullopt;
        path.push_back(*child);
        parent = *child;
    }
    // stsd: version and flags, entry count, then the sample entries.
    const auto mp4a = findChild(b, parent.start + parent.header + 8, parent.end, "mp4a");
    // The 28 bytes are the sound entry's fixed fields, which the reads below use up to entry+27.
    if (!mp4a || mp4a->end - mp4a->start < mp4a->header + 28)
        return std::nullopt;
    path.push_back(*mp4a);
    const qsizetype entry = mp4a->start + mp4a->header;
    if (be16(b, entry + 8) != 0) // only the plain (version 0) sound entry
        return std::nullopt;
    const quint16 channels = be16(b, entry + 16);
    // The rate is 16.16 fixed point, so the shift keeps its integer part.
    const int rateIndex = frequencyIndex(be32(b, entry + 24) >> 16);
    if (channels < 1 || channels > 7 || rateIndex < 0)
        return std::nullopt;
    const auto esds = findChild(b, entry + 28, mp4a->end, "esds");
    if (!esds)
        return std::nullopt;
    path.push_back(*esds);

    // The esds body begins with 4 bytes of version and flags, then the ES descriptor (tag 0x03).
    const auto es = readDescriptor(b, esds->start + esds->header + 4, esds->end, 0x03);
    if (!es)
        return std::nullopt;
    qsizetype at = es->body() + 2; // ES_ID
    if (at >= es->body() + es->length)
        return std::nullopt;
    // Optional fields follow this flags byte: 0x80 adds a 2-byte id, 0x40 a length-prefixed URL
    // and 0x20 another 2-byte id.
    const quint8 flags = quint8(b[at++]);
    if (flags & 0x80)
        at += 2; // dependsOn_ES_ID
    if (flags & 0x40) {
        if (at >= es->body() + es->length)
            return std::nullopt;
        at += 1 + quint8(b[at]); // URL
    }
    if (flags & 0x20)
        at += 2; // OCR_ES_Id
    const auto config = readDescriptor(b, at, es->body() + es->length, 0x04);
    // Object type 0x40: MPEG-4 audio. 13 bytes of fields; anything after them is the
    // decoder-specific information this file lacks or already has.
    if (!config || config->length != 13 || quint8(b[config->body()]) != 0x40)
        return std::nullopt;

    // AudioSpecificConfig: object type 2 (LC), frequency index, channel configuration.
    const quint16 asc = quint16((2u << 11) | (quint16(rateIndex) << 7) | (quint16(channels) << 3));
    // Example: 44100 Hz stereo gives index 4, so asc = 0x1000 | 0x200 | 0x10 = 0x1210, and info is
    // tag 0x05, length 2, then 0x12 0x10.
    QByteArray info;
    info.append(char(0x05));
    info.append(char(0x02));
    info.append(char(asc >> 8));
    info.append(char(asc & 0xff));
    const qsizetype grow = info.size();
    // Both the decoder config and the enclosing ES descriptor grow by the 4 inserted bytes.
    if (!rewriteLength(b, *config, config->length + grow) || !rewriteLength(b, *es, es->length + grow))
        return std::nullopt;
    // Every box on the path contains the insertion point, so each stored size grows by 4; a box
    // with a 16-byte header makes the fix give up.
    for (const Box& box : path) {
        if (box.header != 8)
            return std::nullopt;
        put32(b, box.start, be32(b, box.start) + quint32(grow));
    }
    const qsizetype insertAt = config->body() + config->length;
    b.insert(insertAt, info);

    // Chunk offsets point into the file: those past the insertion move with it.
    const auto stbl = path[4];
    // stbl's recorded end comes from before the growth, so grow is added to search the whole box.
    const qsizetype stblEnd = stbl.end + grow;
    for (const char* type : {"stco", "co64"}) {
        const auto table = findChild(b, stbl.start + stbl.header, stblEnd, type);
        if (!table)
            continue;
        const qsizetype count = be32(b, table->start + table->header + 4);
        // Only co64's second letter is o, and co64 holds 8-byte offsets where stco holds 4-byte
        // ones.
        const bool wide = type[1] == 'o';
        const qsizetype first = table->start + table->header + 8;
        if (first + count * (wide ? 8 : 4) > table->end)
            return std::nullopt;
        for (qsizetype i = 0; i < count; ++i) {
            if (wide) {
                const qsizetype p = first + i * 8;
                quint64 offset = (quint64(be32(b, p)) << 32) | be32(b, p + 4);
                // Only offsets at or past the insertion point refer to bytes that moved; earlier
                // ones stay.
                if (offset >= quint64(insertAt)) {
                    offset += quint64(grow);
                    put32(b, p, quint32(offset >> 32));
                    put32(b, p + 4, quint32(offset));
                }
            } else {
                const qsizetype p = first + i * 4;
                const quint32 offset = be32(b, p);
                if (offset >= quint32(insertAt))
                    put32(b, p, offset + quint32(grow));
            }
        }
    }
    return b;
}

bool addAacConfig(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const auto fixed = withAacConfig(in.readAll());
    in.close();
    // A file that cannot be fixed, or that already carries the info, is left untouched and false
    // is returned.
    if (!fixed)
        return false;
    // QSaveFile writes to a temporary file and replaces the original only on commit, so a failed
    // write leaves it intact.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(*fixed) != fixed->size())
        return false;
    return out.commit();
}

} // namespace tl
