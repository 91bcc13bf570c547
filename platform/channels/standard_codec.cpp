/*
 * Encodes a QVariant into a compact tagged byte form and decodes it back. writeValue walks the
 * value recursively, writing a one-byte tag and then either a fixed-width payload or a
 * size-prefixed body. Reader consumes bytes in the same order and checks every read against what
 * remains, so short input raises CodecError rather than reading past the end. Both directions stop
 * at kMaxDepth levels of nesting. decode also rejects bytes left over after the first value, and
 * isCodecValue is a full encode whose result is thrown away.
 */
#include "platform/channels/standard_codec.h"

#include <QDataStream>
#include <QVariantList>
#include <QVariantMap>

#include <cstring>
#include <limits>

namespace tl::channels {
namespace {

// Wire tags; Reader::readValue switches on these exact numbers, so encoder and decoder must agree
// on each value.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

// Nesting limit for lists and maps on both encode and decode; it bounds the recursion, so an
// over-deep value or message throws instead of recursing without end.
constexpr int kMaxDepth = 256;

// Size prefix: one byte for 0..253, byte 254 plus a 16-bit count up to 65535, byte 255 plus a
// 32-bit count above that. For example, 300 becomes 254 followed by two bytes holding 300. The
// wider counts are copied in host byte order, which is the order readSize reads them back in.
void writeSize(QByteArray& out, quint32 size)
{
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xffff) {
        out.append(char(254));
        quint16 v = quint16(size);
        out.append(reinterpret_cast<const char*>(&v), 2);
    } else {
        out.append(char(255));
        out.append(reinterpret_cast<const char*>(&size), 4);
    }
}

// Copies the value's bytes exactly as they sit in memory, so the layout is the host's.
template <typename T>
void writeRaw(QByteArray& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

// depth counts container levels: a top-level scalar is at 0, and each list item, map key and map
// value adds one.
void writeValue(QByteArray& out, const QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        throw CodecError("value nested too deeply");
    // An invalid, default-constructed QVariant is written the same way as an explicit nullptr.
    if (!value.isValid()) {
        out.append(char(kNull));
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        out.append(char(kNull));
        return;
    case QMetaType::Bool:
        out.append(char(value.toBool() ? kTrue : kFalse));
        return;
    // Every narrow signed and unsigned type fits in 32 bits, so each one goes through toInt.
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
        out.append(char(kInt32));
        writeRaw<qint32>(out, qint32(value.toInt()));
        return;
    // Wider integers use the smaller tag whenever the value fits. For example, 5 held as LongLong
    // becomes kInt32 with four bytes, while 5000000000 becomes kInt64 with eight. UInt belongs
    // here because values above the qint32 maximum do not fit kInt32.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long: {
        const qint64 v = value.toLongLong();
        if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
            out.append(char(kInt32));
            writeRaw<qint32>(out, qint32(v));
        } else {
            out.append(char(kInt64));
            writeRaw<qint64>(out, v);
        }
        return;
    }
    // Unsigned 64-bit values up to the qint64 maximum are passed back in as signed, so the
    // narrowing above applies. Larger values have no tag and throw.
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const quint64 v = value.toULongLong();
        if (v > quint64(std::numeric_limits<qint64>::max()))
            throw CodecError("unsigned integer out of range");
        writeValue(out, QVariant(qint64(v)), depth);
        return;
    }
    // Float is widened to double, so it comes back as a Double.
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(char(kFloat64));
        writeRaw<double>(out, value.toDouble());
        return;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        out.append(char(kString));
        writeSize(out, quint32(utf8.size()));
        out.append(utf8);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        out.append(char(kBytes));
        writeSize(out, quint32(bytes.size()));
        out.append(bytes);
        return;
    }
    // A QStringList is converted with toList, so it decodes as a QVariantList of strings.
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        out.append(char(kList));
        writeSize(out, quint32(list.size()));
        for (const QVariant& item : list)
            writeValue(out, item, depth + 1);
        return;
    }
    // Keys are written as string values, which is the only key type the reader accepts.
    // QVariantMap iterates in key order, so equal maps encode to equal bytes.
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append(char(kMap));
        writeSize(out, quint32(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeValue(out, QVariant(it.key()), depth + 1);
            writeValue(out, it.value(), depth + 1);
        }
        return;
    }
    default:
        throw CodecError(std::string("unsupported value type: ") + value.typeName());
    }
}

// Holds a reference to the input, so the QByteArray must outlive the Reader. pos_ only moves
// forward.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : data_(bytes) {}

    QVariant readValue(int depth)
    {
        if (depth > kMaxDepth)
            throw CodecError("message nested too deeply");
        // kInt32 comes back as int and kInt64 as qint64. A small LongLong written as kInt32
        // therefore decodes as an int.
        switch (readByte()) {
        case kNull:
            // Null decodes to a nullptr-typed variant rather than an invalid one; encoding it
            // again takes the Nullptr case.
            return QVariant::fromValue(nullptr);
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt32:
            return int(read<qint32>());
        case kInt64:
            return qint64(read<qint64>());
        case kFloat64:
            return read<double>();
        case kString:
            return QString::fromUtf8(readBytes(readSize()));
        case kBytes:
            return readBytes(readSize());
        case kList: {
            const quint32 n = readSize();
            QVariantList list;
            // The reservation is capped at the bytes left, because each element takes at least one
            // byte. A size prefix that claims billions of items in a short message cannot force a
            // huge allocation; the loop throws "message truncated" first.
            list.reserve(qsizetype(std::min<quint32>(n, quint32(remaining()))));
            for (quint32 i = 0; i < n; ++i)
                list.append(readValue(depth + 1));
            return list;
        }
        case kMap: {
            const quint32 n = readSize();
            QVariantMap map;
            for (quint32 i = 0; i < n; ++i) {
                const QVariant key = readValue(depth + 1);
                // Any key that is not a string, such as a number or a list, fails the whole
                // decode. A repeated key overwrites the earlier entry.
                if (key.typeId() != QMetaType::QString)
                    throw CodecError("map key is not a string");
                map.insert(key.toString(), readValue(depth + 1));
            }
            return map;
        }
        default:
            throw CodecError("unknown type tag");
        }
    }

    bool atEnd() const { return pos_ == data_.size(); }

private:
    qsizetype remaining() const { return data_.size() - pos_; }

    quint8 readByte()
    {
        if (remaining() < 1)
            throw CodecError("message truncated");
        return quint8(data_[pos_++]);
    }

    template <typename T>
    T read()
    {
        if (remaining() < qsizetype(sizeof(T)))
            throw CodecError("message truncated");
        T v;
        std::memcpy(&v, data_.constData() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    // The inverse of writeSize: 254 means a 16-bit count follows, and 255 means a 32-bit count
    // follows.
    quint32 readSize()
    {
        const quint8 b = readByte();
        if (b < 254)
            return b;
        if (b == 254)
            return read<quint16>();
        return read<quint32>();
    }

    QByteArray readBytes(quint32 n)
    {
        if (remaining() < qsizetype(n))
            throw CodecError("message truncated");
        QByteArray out = data_.mid(pos_, n);
        pos_ += n;
        return out;
    }

    const QByteArray& data_;
    qsizetype pos_ = 0;
};

}  // namespace

QByteArray StandardCodec::encode(const QVariant& value)
{
    QByteArray out;
    writeValue(out, value, 0);
    return out;
}

// One message holds exactly one top-level value. For example, a null tag followed by any further
// byte fails with "trailing bytes".
QVariant StandardCodec::decode(const QByteArray& bytes)
{
    Reader reader(bytes);
    QVariant v = reader.readValue(0);
    if (!reader.atEnd())
        throw CodecError("trailing bytes after message");
    return v;
}

// Runs a complete encode just to see whether it throws, so it costs as much as an encode. Too-deep
// nesting also counts as false.
bool StandardCodec::isCodecValue(const QVariant& value)
{
    try {
        encode(value);
        return true;
    } catch (const CodecError&) {
        return false;
    }
}

}  // namespace tl::channels
