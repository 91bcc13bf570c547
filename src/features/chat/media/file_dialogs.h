#pragma once

#include "platform/state/providers.h"

#include <QString>

#include <memory>

class QWidget;

namespace tl {

// The platform's save-file dialog and folder picker, as a window provider so tests answer them.
class FileDialogs {
public:
    enum class Outcome { Chosen, Cancelled, Unavailable };
    struct Answer {
        Outcome outcome = Outcome::Cancelled;
        QString path;
    };
    virtual ~FileDialogs() = default;
    virtual Answer saveFile(QWidget* context, const QString& title, const QString& proposedName) = 0;
    virtual Answer pickFolder(QWidget* context, const QString& title) = 0;
};

// QFileDialog unless overridden.
extern const state::Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider;

} // namespace tl
