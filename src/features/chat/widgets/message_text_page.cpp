/*
 * Shows a message's full text in a read-only plain text view that allows mouse and keyboard
 * selection, under a title bar whose icon button copies the whole text. The constructor builds the
 * bar and the view, then calls applyTheme, which sets the font from the theme's text scale, the
 * text colour and a line height on every block. changeEvent runs applyTheme again on each palette
 * change, so a theme switch restyles the view. copyAll puts the stored text_, not the view's
 * document, on the clipboard and shows a success toast.
 */
#include "src/features/chat/widgets/message_text_page.h"

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/themed_label.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tl {

using namespace Qt::StringLiterals;

MessageTextPage::MessageTextPage(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 8);
    auto* title = new ThemedLabel(u"Chọn văn bản"_s, TextSlot::TitleLarge, this);
    bar->addWidget(title, 1);
    copy_ = new IconButton(u"copy"_s, u"Sao chép tất cả"_s, this);
    copy_->setToolTip(u"Sao chép tất cả"_s);
    connect(copy_, &QAbstractButton::clicked, this, &MessageTextPage::copyAll);
    bar->addWidget(copy_);
    column->addLayout(bar);

    body_ = new QPlainTextEdit(this);
    body_->setReadOnly(true);
    // Only selection flags are set, so the view lets text be selected but not edited or otherwise
    // interacted with.
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setPlainText(text_);
    column->addWidget(body_, 1);
    // Runs after setPlainText because the line height is merged into the blocks that exist at that
    // moment; a later setPlainText would replace them without it.
    applyTheme();
}

void MessageTextPage::applyTheme()
{
    const AppTheme& t = AppTheme::of(this);
    // Base size 15 times the theme's text scale, so the text follows the app's text size setting.
    body_->setFont(appFont(15 * t.textScale));
    QPalette pal = body_->palette();
    pal.setColor(QPalette::Text, t.scheme.onSurface);
    body_->setPalette(pal);
    // Line height 1.45 over the whole text.
    QTextCursor cursor(body_->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
    // Merging changes only the line height and keeps the rest of each block's format.
    cursor.mergeBlockFormat(format);
}

void MessageTextPage::changeEvent(QEvent* event)
{
    // The base class handles the event first, then the view is restyled from this widget's current
    // theme.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void MessageTextPage::copyAll()
{
    QGuiApplication::clipboard()->setText(text_);
    showAppSuccess(this, u"Đã sao chép"_s);
}

} // namespace tl
