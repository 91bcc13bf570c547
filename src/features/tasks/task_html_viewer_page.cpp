/*
 * Shows an HTML attachment inside the app. On first show the page fetches the document over http
 * or https, then switches a stacked body from loading to an error line or a read-only browser.
 * Tapped pictures open in a full-screen dialog. The browser subclass answers every resource
 * request itself and hands back only images decoded from data: addresses. The fetch caps size,
 * time and redirects, and it checks the final address again before showing the text.
 */
#include "src/features/tasks/task_html_viewer_page.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/state_views.h"
#include "src/features/tasks/widgets/full_image_view.h"

namespace tl {

namespace {

// The picture of a data: address ("data:image/png;base64,…"); none for anything else.
QImage dataImage(const QUrl& url)
{
    // Only data: URLs are decoded; http images and everything else yield a null image.
    if (url.scheme() != QLatin1String("data"))
        return {};
    // The fully encoded path keeps percent escapes, so the payload is decoded exactly once below.
    // The text before the first comma is the media header, such as "image/png;base64".
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype comma = path.indexOf(u',');
    if (comma < 0)
        return {};
    const QString head = path.left(comma);
    const QByteArray payload = QByteArray::fromPercentEncoding(path.mid(comma + 1).toLatin1());
    // Without the ";base64" marker the percent-decoded bytes are used as they are.
    const QByteArray bytes = head.endsWith(QLatin1String(";base64")) ? QByteArray::fromBase64(payload) : payload;
    return QImage::fromData(bytes);
}

} // namespace

SafeHtmlBrowser::SafeHtmlBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("htmlBrowser"));
    // With both options off, a clicked link neither navigates inside the browser nor opens
    // outside.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
}

QVariant SafeHtmlBrowser::loadResource(int type, const QUrl& name)
{
    // Every request is counted, refused ones included, which is what resourceRequests reports.
    ++requests_;
    // A data: image that fails to decode falls through to the empty answer like any other
    // resource.
    if (type == QTextDocument::ImageResource) {
        const QImage image = dataImage(name);
        if (!image.isNull())
            return image;
    }
    // Nothing else is fetched: no file, network, stylesheet or frame read.
    return {};
}

void SafeHtmlBrowser::mouseReleaseEvent(QMouseEvent* event)
{
    QTextBrowser::mouseReleaseEvent(event);
    // A release that ends a text selection is ignored, so dragging across a picture to select text
    // does not open it.
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    // The event position is in viewport coordinates. Adding the scroll offsets turns it into
    // document coordinates for imageAt, so a scrolled page still finds the picture under the
    // pointer.
    const QPointF at = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QString source = document()->documentLayout()->imageAt(at);
    if (source.isEmpty())
        return;
    // The picture is decoded again from its source, so only data: pictures can open.
    const QImage image = dataImage(QUrl(source));
    if (!image.isNull())
        emit imageTapped(image);
}

TaskHtmlViewerPage::TaskHtmlViewerPage(
    std::optional<QString> taskId, QString url, std::optional<QString> name, TaskNavigation nav, QWidget* parent)
    : QWidget(parent)
    , taskId_(std::move(taskId))
    , url_(std::move(url))
    , name_(std::move(name))
    , nav_(std::move(nav))
{
    setObjectName(QStringLiteral("TaskHtmlViewerPage"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 16, 6);
    auto* back = new IconButton(QStringLiteral("arrow-left"), QStringLiteral("Quay lại"), bar);
    back->setObjectName(QStringLiteral("htmlBack"));
    // With no pop handler, back pushes the task's route, or "/" when the page has no task id.
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (nav_.pop)
            nav_.pop();
        else if (nav_.push)
            nav_.push(taskId_ ? QStringLiteral("/tasks/") + *taskId_ : QStringLiteral("/"));
    });
    row->addWidget(back);
    auto* title = new QLabel(name_.value_or(QStringLiteral("Tài liệu HTML")), bar);
    title->setObjectName(QStringLiteral("htmlTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont f = AppTheme::of(this).text.titleMedium.font();
    f.setBold(true);
    title->setFont(f);
    row->addWidget(title, 1);
    column->addWidget(bar);
    column->addWidget(new Divider(this));
    // The loading view is added first, so it shows until fetch switches to the error line or the
    // browser.
    body_ = new QStackedWidget(this);
    body_->addWidget(new LoadingView(body_));
    error_ = new QLabel(body_);
    error_->setObjectName(QStringLiteral("htmlError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->setStyleSheet(QStringLiteral("color: #DC2626;"));
    body_->addWidget(error_);
    browser_ = new SafeHtmlBrowser(body_);
    connect(browser_, &SafeHtmlBrowser::imageTapped, this, &TaskHtmlViewerPage::showImage);
    body_->addWidget(browser_);
    column->addWidget(body_, 1);
    network_ = new QNetworkAccessManager(this);
}

void TaskHtmlViewerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // started_ limits the fetch to the first show, so hiding and showing again keeps the loaded
    // document.
    if (!started_) {
        started_ = true;
        fetch();
    }
}

void TaskHtmlViewerPage::showError(const QString& text)
{
    error_->setText(QStringLiteral("Không tải được nội dung: ") + text);
    body_->setCurrentWidget(error_);
}

void TaskHtmlViewerPage::fetch()
{
    const QUrl url(url_);
    // Only http or https addresses with a host are fetched; anything else fails before a request
    // is made.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty()) {
        showError(QStringLiteral("Địa chỉ không hợp lệ"));
        return;
    }
    QNetworkRequest request(url);
    // Redirects that lower security, such as https to http, are refused, and a stalled transfer
    // ends after 30 seconds.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = network_->get(request);
    // A body over the limit ends the download.
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64) {
        if (received > kMaxBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // deleteLater defers deletion, so the reply can still be read in the rest of this handler.
        reply->deleteLater();
        const QUrl finalUrl = reply->url();
        if (reply->property("tooLarge").toBool()) {
            showError(QStringLiteral("Tệp quá lớn (trên 20 MB)"));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            showError(reply->errorString());
            return;
        }
        // The scheme is checked again on the address reached after redirects.
        if (finalUrl.scheme() != QLatin1String("http") && finalUrl.scheme() != QLatin1String("https")) {
            showError(QStringLiteral("Địa chỉ không hợp lệ"));
            return;
        }
        const QByteArray bytes = reply->readAll();
        // The body is decoded as UTF-8 whatever charset the server names.
        browser_->setHtml(QString::fromUtf8(bytes));
        loaded_ = true;
        body_->setCurrentWidget(browser_);
    });
}

void TaskHtmlViewerPage::showImage(const QImage& image)
{
    // A black dialog with the picture zoomed and panned like the composer's full view; a tap
    // outside it closes it.
    ModalRoute::Options o;
    o.form = ModalRoute::Form::Dialog;
    o.backgroundColor = QColor(Qt::black);
    o.maxWidth = 100000;
    o.inset = QSizeF(24, 24);
    o.accessibleName = QStringLiteral("Ảnh");
    // QPointer clears itself if the view is destroyed, so focus is given only to a live view.
    QPointer<FullImageView> view;
    ModalRoute::open(
        this,
        [&](ModalRoute* route) -> QWidget* {
            view = new FullImageView(image, route);
            view->setObjectName(QStringLiteral("htmlImageZoom"));
            // Taps on the picture stay with the view's zoom and pan, so only a tap outside closes
            // it.
            view->setClosesOnTap(false);
            return view;
        },
        o);
    if (view)
        view->setFocus();
}

} // namespace tl
