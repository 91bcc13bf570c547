/*
 * Supplies the default FileDialogs through fileDialogsProvider, backed by Qt's static file
 * dialogs. An empty path from either dialog counts as Cancelled, so this implementation never
 * answers Unavailable.
 */
#include "src/features/chat/media/file_dialogs.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace tl {

namespace {
class SystemFileDialogs : public FileDialogs {
public:
    Answer saveFile(QWidget* context, const QString& title, const QString& proposedName) override
    {
        // Proposes the file inside the downloads folder when the platform has one, else just the
        // bare name.
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString path
            = QFileDialog::getSaveFileName(context, title, dir.isEmpty() ? proposedName : dir + u'/' + proposedName);
        return {path.isEmpty() ? Outcome::Cancelled : Outcome::Chosen, path};
    }
    Answer pickFolder(QWidget* context, const QString& title) override
    {
        const QString path = QFileDialog::getExistingDirectory(context, title);
        return {path.isEmpty() ? Outcome::Cancelled : Outcome::Chosen, path};
    }
};
} // namespace

const state::Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider {
    [](state::Ref&) -> std::shared_ptr<FileDialogs> { return std::make_shared<SystemFileDialogs>(); },
    state::ProviderOptions {.name = "fileDialogsProvider"}};

} // namespace tl
