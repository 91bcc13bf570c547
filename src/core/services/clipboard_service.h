#pragma once

#include <QByteArray>

namespace tl {

// Puts an image on the clipboard.
class ClipboardService {
public:
    // Encoded image bytes (PNG, JPEG …); false when they are empty or cannot be read.
    static bool copyImage(const QByteArray& bytes);
};

} // namespace tl
