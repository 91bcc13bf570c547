#pragma once

#include <QByteArray>
#include <QVariant>

#include <stdexcept>

#include "platform/channels/channels_export.h"

namespace tl::channels {

// Thrown when a value outside the codec's types is encoded, or when bytes do not decode.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The standard method codec: null, bool, int, double, string, bytes, list and string-keyed map.
// Values cross windows only in encoded form, so each side owns its own copy.
class TL_CHANNELS_EXPORT StandardCodec {
public:
    static QByteArray encode(const QVariant& value);
    static QVariant decode(const QByteArray& bytes);
    // True when the value (recursively) holds only codec types.
    static bool isCodecValue(const QVariant& value);
};

}  // namespace tl::channels
