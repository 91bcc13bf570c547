/*
 * Provides a task's attachments section: a file-picker provider, attachment cards, an add menu and
 * a drop zone for local files. TaskAttachmentsBody watches taskAttachmentsProvider and rebuilds
 * its cards on every value. Uploads, links and removals go through taskActionsProvider and the API
 * service, and their failures are shown as toasts. Uploads run one file at a time, and setBusy
 * blocks the add menu while a picker upload runs.
 */
#include "src/features/tasks/task_detail_attachments.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/api_service.h"
#include "src/core/services/file_download_service.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/html_attachment_opener.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/state_views.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/task_detail_comment_files.h"
#include "src/features/tasks/task_detail_pills.h"
#include "src/features/tasks/task_detail_rules.h"
#include "src/features/tasks/task_media_viewer.h"

namespace tl {

// Default pickers built on QFileDialog. pickOne returns at most one path, none on cancel,
// optionally limited to HTML. pickMany can be limited to image and video extensions. saveAs
// returns the chosen path, empty on cancel.
const state::Provider<TaskFilePicker> taskFilePickerProvider {
    [](state::Ref&) {
        TaskFilePicker p;
        p.pickOne = [](QWidget* context, bool htmlOnly) {
            const QString path = QFileDialog::getOpenFileName(
                context, {}, {}, htmlOnly ? QStringLiteral("HTML (*.html *.htm)") : QString());
            return path.isEmpty() ? QStringList() : QStringList {path};
        };
        p.pickMany = [](QWidget* context, bool mediaOnly) {
            return QFileDialog::getOpenFileNames(context, {}, {},
                mediaOnly ? QStringLiteral("Ảnh & Video (*.jpg *.jpeg *.png *.gif *.webp *.heic *.bmp *.mp4 *.mov "
                                           "*.mkv *.webm *.avi)")
                          : QString());
        };
        p.saveAs = [](QWidget* context, const QString& suggestedName) {
            return QFileDialog::getSaveFileName(context, {}, suggestedName);
        };
        return p;
    },
    state::ProviderOptions {.name = "taskFilePickerProvider"}};

// Reads a whole file on a worker thread and resumes when it is done. An unreadable file raises
// runtime_error naming only the last path segment; an empty file yields empty bytes, not an error.
QCoro::Task<QByteArray> readLocalFile(QString path)
{
    // The worker reports failure by value: an exception thrown there would reach us as a bare
    // QUnhandledException without its message.
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path]() -> std::optional<QByteArray> {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    });
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        throw std::runtime_error(QStringLiteral("Không đọc được tệp %1").arg(lastPathSegment(path)).toStdString());
    co_return *bytes;
}

namespace {

// Empties a layout with its nested lines: deleting a line alone would leave its cards behind,
// still shown where they were.
void clearLayout(QLayout* layout)
{
    // Widgets go through deleteLater rather than delete, so a card whose own handler led to this
    // rebuild is not freed under it.
    while (QLayoutItem* it = layout->takeAt(0)) {
        if (QWidget* w = it->widget())
            w->deleteLater();
        else if (QLayout* inner = it->layout())
            clearLayout(inner);
        delete it;
    }
}

// Icon name for a card. The kind decides for image, video, HTML and link; plain files fall through
// to the MIME type, where PDF and any type containing "zip" get their own icons and the rest a
// text icon.
QString kindIcon(AttachmentKind kind, const QString& mime)
{
    switch (kind) {
    case AttachmentKind::Image:
        return QStringLiteral("file-image");
    case AttachmentKind::Video:
        return QStringLiteral("file-video");
    case AttachmentKind::Html:
        return QStringLiteral("file-html");
    case AttachmentKind::Link:
        return QStringLiteral("link");
    case AttachmentKind::File:
        break;
    }
    if (mime == QLatin1String("application/pdf"))
        return QStringLiteral("file-pdf");
    if (mime.contains(QLatin1String("zip")))
        return QStringLiteral("file-zip");
    return QStringLiteral("file-text");
}

// Uploads one local file and records it on the task. With no signed-in user nothing happens, and
// an empty file is skipped without a message. A failure in reading, uploading or adding is caught
// and shown as a toast naming HTML or file, so one bad file does not end a batch.
QCoro::Task<> uploadOne(
    QPointer<TaskAttachmentsBody> self, state::ProviderContainer* c, QString taskId, QString path, bool html)
{
    const std::optional<QString> user = c->read(currentUserIdProvider);
    if (!user)
        co_return;
    const QString name = lastPathSegment(path);
    try {
        QByteArray bytes = co_await readLocalFile(path);
        if (bytes.isEmpty())
            co_return;
        const qint64 size = bytes.size();
        auto api = c->read(apiServiceProvider);
        // HTML uploads are always sent as text/html; other files get a MIME type guessed from the
        // name.
        const QString mime = html ? QStringLiteral("text/html") : attachmentMimeFromName(name);
        const QString folder = QStringLiteral("task_attachments");
        QCoro::Task<FileMetadata> uploading = api->uploadAttachment(std::move(bytes), name, folder, mime);
        const FileMetadata stored = co_await std::move(uploading);
        auto actions = c->read(taskActionsProvider);
        // Values returned by the server win; an empty name or MIME type, or a size of 0 or less,
        // falls back to the local value.
        const QString storedName = stored.fileName.isEmpty() ? name : stored.fileName;
        const qint64 storedSize = stored.fileSize > 0 ? stored.fileSize : size;
        const QString storedMime = stored.mimeType.isEmpty() ? mime : stored.mimeType;
        QCoro::Task<> adding = actions->addAttachment(taskId, *user, storedName, storedSize, storedMime, stored.url);
        co_await std::move(adding);
    } catch (const std::exception& e) {
        if (self)
            showAppError(self,
                (html ? QStringLiteral("Tải HTML lên thất bại: ") : QStringLiteral("Tải tệp lên thất bại: "))
                    + QString::fromUtf8(e.what()));
    }
}

// Uploads the paths in order, one at a time, and stops early if the body is destroyed between
// files.
QCoro::Task<> uploadAll(
    QPointer<TaskAttachmentsBody> self, state::ProviderContainer* c, QString taskId, QStringList paths, bool html)
{
    for (const QString& path : paths) {
        co_await uploadOne(self, c, taskId, path, html);
        if (!self)
            co_return;
    }
}

// Adds a pasted link as an attachment. Blank text or no user does nothing, and text that
// normalizeAttachmentLink rejects shows "URL không hợp lệ". A valid link is stored with its host
// as the name, size 0 and MIME type text/uri-list.
QCoro::Task<> addLinkFlow(QPointer<TaskAttachmentsBody> self, state::ProviderContainer* c, QString taskId, QString text)
{
    const std::optional<QString> user = c->read(currentUserIdProvider);
    if (!user || text.trimmed().isEmpty())
        co_return;
    const std::optional<QString> url = normalizeAttachmentLink(text);
    if (!url) {
        showAppError(self, QStringLiteral("URL không hợp lệ"));
        co_return;
    }
    auto actions = c->read(taskActionsProvider);
    co_await runReported(self,
        actions->addAttachment(taskId, *user, linkHost(*url), 0, QStringLiteral("text/uri-list"), *url),
        QStringLiteral("Thêm link thất bại: "));
}

QCoro::Task<> linkDialogFlow(QPointer<TaskAttachmentsBody> self)
{
    // Shared, so the typed text outlives the dialog widgets and can still be read after the dialog
    // closes.
    auto text = std::make_shared<QString>();
    const auto build = [text](ModalRoute*) -> QWidget* {
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("linkField"));
        field->setPlaceholderText(QStringLiteral("https://"));
        QObject::connect(field, &QLineEdit::textChanged, field, [text](const QString& t) { *text = t.trimmed(); });
        // Focus is set on the next event-loop turn, once the field sits in the shown dialog.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
        AppDialog::Fields f;
        f.title = QStringLiteral("Dán link");
        auto* content = new QWidget;
        auto* box = new QVBoxLayout(content);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(new QLabel(QStringLiteral("Nhập đường dẫn tới trang web")));
        box->addWidget(field);
        f.content = content;
        QPointer<QLineEdit> guard(field);
        // Add closes the route with result true; guard skips a click that arrives after the field
        // is gone.
        auto* add = AppDialogAction::primary(QStringLiteral("Thêm"), [guard] {
            if (guard)
                if (ModalRoute* r = ModalRoute::of(guard))
                    r->pop(true);
        });
        add->setObjectName(QStringLiteral("linkAdd"));
        // Enter in the field acts as a click on Add.
        QObject::connect(field, &QLineEdit::returnPressed, add, &QPushButton::click);
        f.actions = {AppDialogAction::cancel(field, QStringLiteral("Huỷ")), add};
        return new AppDialog(f);
    };
    const QVariant closed = co_await showAppDialog(self, build);
    // Only a result equal to true adds the link, and only while the body still exists.
    if (!self || closed != QVariant(true))
        co_return;
    self->addLinkText(*text);
}

// One 300 px card per attachment, showing a kind icon, the name, and the size or "Liên kết", with
// optional download and remove buttons. It keeps the whole list so the media viewer can page
// through every image and video of the task.
class AttachmentCard : public QWidget {
public:
    AttachmentCard(state::ProviderContainer& c, const TaskAttachment& a, const QString& taskId,
        const QList<TaskAttachment>& all, bool removable, FileDownloadStates* downloads, QWidget* parent)
        : QWidget(parent)
        , container_(c)
        , downloads_(downloads)
        , a_(a)
        , taskId_(taskId)
        , all_(all)
    {
        setObjectName(QStringLiteral("attachment:") + a.id);
        setCursor(Qt::PointingHandCursor);
        const AppTheme& t = AppTheme::of(this);
        // Kind comes from the MIME type, empty when absent, together with the file name.
        const AttachmentKind kind = attachmentKindOf(a.mimeType.value_or(QString()), a.fileName);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 6, 8);
        auto* icon = new QLabel(this);
        icon->setPixmap(AppIcons::pixmap(
            kindIcon(kind, a.mimeType.value_or(QString())), 24, AppColors::brandColor, devicePixelRatioF()));
        row->addWidget(icon);
        auto* text = new QVBoxLayout;
        auto* name = new QLabel(a.fileName, this);
        name->setObjectName(QStringLiteral("attachmentName"));
        // Names are shown as typed, never as markup.
        name->setTextFormat(Qt::PlainText);
        name->setMaximumWidth(220);
        text->addWidget(name);
        auto* meta = new QLabel(
            kind == AttachmentKind::Link ? QStringLiteral("Liên kết") : Formatters::fileSize(a.fileSize), this);
        meta->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
        text->addWidget(meta);
        row->addLayout(text, 1);
        // Links and attachments without a URL get no download button. dl_ stays null for them, and
        // showDownload is connected only when the button exists.
        if (kind != AttachmentKind::Link && !a.url.isEmpty()) {
            dl_ = new IconButton(QStringLiteral("download-simple"), QStringLiteral("Tải về"), this);
            dl_->setObjectName(QStringLiteral("attachmentDownload"));
            connect(dl_, &QAbstractButton::clicked, this, [this] {
                if (downloads_)
                    downloads_->tap(this, container_, a_.url, a_.fileName, true);
            });
            row->addWidget(dl_);
            if (downloads_) {
                connect(downloads_, &FileDownloadStates::changed, this, &AttachmentCard::showDownload);
                // Asks the shared download states about this URL, then shows the current state at
                // once rather than waiting for changed.
                downloads_->check(container_, a_.url, a_.fileName);
                showDownload();
            }
        }
        // removable is set by show only for the attachment's uploader.
        if (removable) {
            auto* rm = new IconButton(QStringLiteral("x"), QStringLiteral("Gỡ tệp"), this);
            rm->setObjectName(QStringLiteral("attachmentRemove"));
            connect(rm, &QAbstractButton::clicked, this, [this] {
                auto actions = container_.read(taskActionsProvider);
                // A removal failure surfaces as a toast with this prefix.
                runReported(this, actions->deleteAttachment(taskId_, a_.id), QStringLiteral("Không gỡ được tệp: "));
            });
            row->addWidget(rm);
        }
        setFixedWidth(300);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.isDark() ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainerLowest);
        // The half-pixel inset puts the 1 px border on whole pixels instead of blurring it across
        // two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A left-button release on the card's own area opens it.
        if (event->button() == Qt::LeftButton)
            open();
    }

private:
    void open()
    {
        // Only URLs that isWebAddress accepts are opened; others are ignored.
        if (!isWebAddress(a_.url))
            return;
        const AttachmentKind kind = attachmentKindOf(a_.mimeType.value_or(QString()), a_.fileName);
        // Images and videos open in the media viewer with every image and video of the list in
        // order, and index is this card's position among them (0 if not found). Example: for [pdf,
        // image A, video B], opening B gives items [A, B] and index 1.
        if (kind == AttachmentKind::Image || kind == AttachmentKind::Video) {
            QList<TaskMediaItem> items;
            int index = 0;
            for (const TaskAttachment& o : all_) {
                const AttachmentKind k = attachmentKindOf(o.mimeType.value_or(QString()), o.fileName);
                if (k != AttachmentKind::Image && k != AttachmentKind::Video)
                    continue;
                if (o.id == a_.id)
                    index = int(items.size());
                items.append(TaskMediaItem {o.createdAt, k == AttachmentKind::Video, o.mimeType.value_or(QString()),
                    o.fileName, {}, {}, o.fileSize, o.url});
            }
            openTaskMedia(this, index, items, taskId_);
        } else if (kind == AttachmentKind::Html) {
            openHtmlAttachment(this, a_.fileName, a_.url, taskId_);
        } else {
            // Links and plain files go to the system's default URL handler.
            QDesktopServices::openUrl(QUrl(a_.url));
        }
    }

    // Shows the download state of this URL through the button's icon, colour and tooltip.
    void showDownload()
    {
        const FileDownload d = downloads_->at(a_.url);
        switch (d.state) {
        case FileDlState::Idle:
            dl_->setIconName(QStringLiteral("download-simple"));
            dl_->setIconColor(QColor());
            dl_->setToolTip(QStringLiteral("Tải về"));
            break;
        case FileDlState::Downloading:
            dl_->setIconName(QStringLiteral("circle-notch"));
            dl_->setIconColor(AppColors::brandColor);
            dl_->setToolTip(QStringLiteral("Đang tải về…"));
            break;
        case FileDlState::Downloaded:
            dl_->setIconName(QStringLiteral("folder-open"));
            dl_->setIconColor(AppColors::brandColor);
            dl_->setToolTip(QStringLiteral("Mở thư mục chứa tệp"));
            break;
        case FileDlState::Error:
            dl_->setIconName(QStringLiteral("arrows-clockwise"));
            dl_->setIconColor(QColor::fromRgb(0xDC2626));
            dl_->setToolTip(QStringLiteral("Tải lại"));
            break;
        }
    }

    state::ProviderContainer& container_;
    QPointer<FileDownloadStates> downloads_;
    IconButton* dl_ = nullptr;
    TaskAttachment a_;
    QString taskId_;
    QList<TaskAttachment> all_;
};

// Awaits the upload batch, then clears the busy flag if the body still exists.
QCoro::Task<> uploadThenIdle(QPointer<TaskAttachmentsBody> self, QCoro::Task<> upload)
{
    co_await std::move(upload);
    if (self)
        self->setBusy(false);
}

} // namespace

TaskAttachmentsBody::TaskAttachmentsBody(
    state::ProviderContainer& container, const QString& taskId, TaskSection* section, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , taskId_(taskId)
    , section_(section)
{
    // One download-state object is shared by all cards and survives each rebuild of them.
    downloads_ = new FileDownloadStates(this);
    setObjectName(QStringLiteral("taskAttachments"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // A value marks loaded_ and rebuilds the cards, and an error replaces them with a message.
    // Loading before the first value shows an indeterminate bar, while loading after a value
    // leaves the cards on screen.
    state::watch(
        this, container_, taskAttachmentsProvider(taskId_), [this](const state::AsyncValue<QList<TaskAttachment>>& v) {
            if (v.hasValue()) {
                loaded_ = true;
                show(v.value());
                return;
            }
            if (v.hasError() || !loaded_) {
                clearLayout(layout());
                if (v.hasError()) {
                    auto* e = new QLabel(QStringLiteral("Không tải được tài liệu"), this);
                    e->setObjectName(QStringLiteral("attachmentsError"));
                    layout()->addWidget(e);
                } else {
                    auto* bar = new QProgressBar(this);
                    bar->setRange(0, 0);
                    bar->setMaximumHeight(3);
                    bar->setTextVisible(false);
                    layout()->addWidget(bar);
                }
            }
        });
}

// Creates the section's Add button on first call and returns the same one afterwards. It has no
// parent, so the destroyed connection deletes it together with this body.
QWidget* TaskAttachmentsBody::addMenuButton()
{
    if (add_)
        return add_;
    add_ = textButton(QStringLiteral("Thêm"), nullptr);
    add_->setObjectName(QStringLiteral("addAttachment"));
    add_->setToolTip(QStringLiteral("Thêm"));
    add_->setIcon(AppIcons::icon(QStringLiteral("plus"), AppColors::brandColor));
    connect(this, &QObject::destroyed, add_, &QObject::deleteLater);
    auto* menu = new QMenu(add_);
    menu->setObjectName(QStringLiteral("addAttachmentMenu"));
    QAction* html = menu->addAction(
        AppIcons::icon(QStringLiteral("file-html"), AppColors::brandColor), QStringLiteral("Tải file HTML lên"));
    html->setToolTip(QStringLiteral("Trang HTML đã soạn sẵn, mở bằng tab mới"));
    QAction* link
        = menu->addAction(AppIcons::icon(QStringLiteral("link"), AppColors::brandColor), QStringLiteral("Dán link"));
    link->setToolTip(QStringLiteral("Lưu liên kết tới trang ngoài"));
    QAction* file = menu->addAction(
        AppIcons::icon(QStringLiteral("paperclip"), AppColors::brandColor), QStringLiteral("Tải tệp lên"));
    file->setToolTip(QStringLiteral("Chọn tệp từ thiết bị"));
    QPointer<TaskAttachmentsBody> self(this);
    // The chosen addition starts after the menu has closed.
    connect(html, &QAction::triggered, this, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->pickAndUpload(true);
        });
    });
    connect(link, &QAction::triggered, this, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->addLink();
        });
    });
    connect(file, &QAction::triggered, this, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->pickAndUpload(false);
        });
    });
    // The menu pops up below the button, and not at all while a picker upload is busy.
    connect(add_, &QPushButton::clicked, this, [this, menu] {
        if (!busy_)
            menu->popup(add_->mapToGlobal(QPoint(0, add_->height())));
    });
    return add_;
}

// Disables the Add button while busy and reports the change through busyChanged.
void TaskAttachmentsBody::setBusy(bool busy)
{
    busy_ = busy;
    if (add_)
        add_->setEnabled(!busy);
    emit busyChanged(busy);
}

// Picks one file, HTML only when html is set, and uploads it while holding busy until the batch
// ends. Calls while busy or signed out, and a cancelled picker, do nothing.
void TaskAttachmentsBody::pickAndUpload(bool html)
{
    if (busy_ || !container_.read(currentUserIdProvider))
        return;
    const TaskFilePicker picker = container_.read(taskFilePickerProvider);
    const QStringList paths = picker.pickOne ? picker.pickOne(this, html) : QStringList();
    if (paths.isEmpty())
        return;
    setBusy(true);
    QPointer<TaskAttachmentsBody> self(this);
    uploadThenIdle(self, uploadAll(self, &container_, taskId_, paths, html));
}

// Uploads dropped paths as plain files; busy is neither checked nor set here.
void TaskAttachmentsBody::uploadPaths(const QStringList& paths)
{
    uploadAll(this, &container_, taskId_, paths, false);
}

// Opens the link dialog unless busy or signed out; a confirmed text comes back through
// addLinkText.
void TaskAttachmentsBody::addLink()
{
    if (busy_ || !container_.read(currentUserIdProvider))
        return;
    linkDialogFlow(this);
}

void TaskAttachmentsBody::addLinkText(const QString& text)
{
    addLinkFlow(this, &container_, taskId_, text);
}

// Rebuilds the section from the list and updates the section's count; an empty list shows the
// empty state instead of cards.
void TaskAttachmentsBody::show(const QList<TaskAttachment>& list)
{
    clearLayout(layout());
    section_->setCount(int(list.size()));
    const AppTheme& t = AppTheme::of(this);
    if (list.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("paperclip"), QStringLiteral("Chưa có tài liệu"),
            QStringLiteral("Bấm \"Thêm\" để tải tài liệu lên"), nullptr, true, this);
        empty->setObjectName(QStringLiteral("attachmentsEmpty"));
        empty->setAnimated(false);
        layout()->addWidget(empty);
        return;
    }
    Q_UNUSED(t);
    const std::optional<QString> user = container_.read(currentUserIdProvider);
    // Cards flow two to a line when there is room; a plain column otherwise.
    QHBoxLayout* line = nullptr;
    // The number of cards per line is chosen from the width at the moment of the rebuild.
    const int perLine = width() >= 620 ? 2 : 1;
    // A new line starts every perLine cards, and a stretch closes each full line and the last one
    // so cards stay left-aligned. Example: 3 cards, perLine 2: cards 0 and 1 share line one with a
    // stretch, and card 2 sits on line two with a stretch.
    for (int i = 0; i < list.size(); ++i) {
        if (i % perLine == 0) {
            line = new QHBoxLayout;
            line->setSpacing(12);
            static_cast<QVBoxLayout*>(layout())->addLayout(line);
        }
        const TaskAttachment& a = list.at(i);
        // Removable only when signed in and when this user uploaded it.
        line->addWidget(new AttachmentCard(container_, a, taskId_, list, user && a.userId == *user, downloads_, this));
        if (i % perLine == perLine - 1 || i == list.size() - 1)
            line->addStretch(1);
    }
}

// Wraps child in a drop target. Only the attachment kind forwards dropped files itself, to the
// TaskAttachmentsBody that child is or contains.
TaskDropZone::TaskDropZone(
    state::ProviderContainer& container, const QString& taskId, Kind kind, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
{
    setObjectName(kind == Kind::Attachment ? QStringLiteral("attachmentDropZone") : QStringLiteral("commentDropZone"));
    setAcceptDrops(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    Q_UNUSED(container);
    Q_UNUSED(taskId);
    if (kind == Kind::Attachment) {
        QPointer<QWidget> target(child);
        connect(this, &TaskDropZone::filesDropped, this, [target](const QStringList& paths) {
            // The zone wraps the attachments body itself (or a frame holding it).
            auto* body = qobject_cast<TaskAttachmentsBody*>(target.data());
            if (!body && target)
                body = target->findChild<TaskAttachmentsBody*>();
            if (body)
                body->uploadPaths(paths);
        });
    }
}

// Accepts a drag only if it carries at least one local file, and then shows the highlight; drags
// with only remote URLs are not accepted, so no drop follows.
void TaskDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    for (const QUrl& u : event->mimeData()->urls())
        if (u.isLocalFile()) {
            hovered_ = true;
            update();
            event->acceptProposedAction();
            return;
        }
}

void TaskDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    hovered_ = false;
    update();
}

// Keeps only local files; a drop with none is ignored without emitting.
void TaskDropZone::dropEvent(QDropEvent* event)
{
    hovered_ = false;
    update();
    QStringList paths;
    for (const QUrl& u : event->mimeData()->urls())
        if (u.isLocalFile())
            paths.append(u.toLocalFile());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    emit filesDropped(paths);
}

// Draws nothing unless a drag is over the zone; then it paints an 8% brand fill with a dashed
// brand outline.
void TaskDropZone::paintEvent(QPaintEvent*)
{
    if (!hovered_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppColors::brandColor;
    fill.setAlphaF(0.08);
    p.setBrush(fill);
    p.setPen(QPen(AppColors::brandColor, 1.5, Qt::DashLine));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

} // namespace tl
