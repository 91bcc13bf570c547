/*
 * Watches the group's message list and keeps the pinned, non-recalled messages. It paints the
 * first one's preview with a count chip. A left release on the chip opens the pinned dialog
 * through an opener read from pinnedDialogOpenerProvider, and a release elsewhere emits
 * jumpRequested with the first message's id. Visibility depends on both pinned_ and suppressed_,
 * and updateVisibility recomputes it whenever either one changes. The provider defined here
 * supplies the default opener, which forwards a chosen entry's id to the request's jump callback.
 */
#include "src/features/chat/views/pinned_banner.h"
#include "src/features/chat/sheets/pinned_messages_dialog.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/features/chat/providers/messages_notifier.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

namespace tl {

namespace {
// Pixel sizes: the fixed strip height, the side padding, the pin icon, the gap between parts, and
// the chip's inner padding and height.
constexpr int kHeight = 40;
constexpr int kPadding = 12;
constexpr int kIcon = 16;
constexpr int kGap = 8;
constexpr int kChipPadding = 8;
constexpr int kChipHeight = 22;
} // namespace

const state::Provider<PinnedDialogOpener> pinnedDialogOpenerProvider {
    [](state::Ref&) {
        // jump is copied into the callback so it stays usable after the request is gone. An empty
        // jump is skipped.
        return PinnedDialogOpener([](const PinnedDialogRequest& r) {
            const auto jump = r.jump;
            openPinnedMessagesDialog(r.context, r.groupId, r.canUnpin, [jump](const Message& m) {
                if (jump)
                    jump(m.id);
            });
        });
    },
    state::ProviderOptions {.name = "pinnedDialogOpenerProvider"}};

QList<std::shared_ptr<const Message>> pinnedMessagesOf(const MessageList& list)
{
    QList<std::shared_ptr<const Message>> out;
    // Keeps the list's order and skips recalled messages even when they are still marked pinned.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Message& m = list.at(i);
        if (m.pinned && !m.recalled)
            out.append(list.shared(i));
    }
    return out;
}

QString pinnedPreview(const Message& message)
{
    // Labels for media and polls; any text, HTML included, as it is stored.
    const QString text = message.contentType == ContentType::Html
        ? message.content
        : Formatters::messagePreview(message.content, message.contentType.value());
    return text.isEmpty() ? QStringLiteral("(Tin nhắn trống)") : text;
}

PinnedBanner::PinnedBanner(state::ProviderContainer& container, QString groupId, QWidget* parent)
    : QWidget(parent)
    , container_(&container)
    , groupId_(std::move(groupId))
{
    setObjectName(QStringLiteral("pinnedBanner"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hide();
    state::watch(this, container, messagesProvider(groupId_), [this](const state::AsyncValue<MessageList>& value) {
        // With no value, whether loading or failed, the list becomes empty and the banner hides.
        pinned_ = value.hasValue() ? pinnedMessagesOf(value.value()) : QList<std::shared_ptr<const Message>>();
        updateVisibility();
        update();
    });
}

void PinnedBanner::setSuppressed(bool suppressed)
{
    suppressed_ = suppressed;
    updateVisibility();
}

void PinnedBanner::updateVisibility()
{
    setVisible(!suppressed_ && !pinned_.isEmpty());
}

QString PinnedBanner::previewText() const
{
    return pinned_.isEmpty() ? QString() : pinnedPreview(*pinned_.first());
}

QString PinnedBanner::chipText() const
{
    return QString::number(pinned_.size()) + QStringLiteral(" ghim");
}

QSize PinnedBanner::sizeHint() const
{
    return {200, kHeight};
}

QRect PinnedBanner::chipRect() const
{
    // The font must match the chip font in paintEvent (12 px, DemiBold), or the click area and the
    // painted chip would differ in width.
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    const int w = QFontMetrics(f).horizontalAdvance(chipText()) + 2 * kChipPadding;
    // For example, with a chip text 40 px wide the chip is 56 px wide, ends 12 px from the right
    // edge, and sits at y = (40 - 22) / 2 = 9.
    return QRect(width() - kPadding - w, (height() - kChipHeight) / 2, w, kChipHeight);
}

void PinnedBanner::paintEvent(QPaintEvent*)
{
    if (pinned_.isEmpty())
        return;
    const AppTheme& t = AppTheme::of(this);
    const QColor brand = QColor::fromRgba(AppColors::brand);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.scheme.surface);
    // The brand tint is drawn over the opaque surface, stronger in dark themes. A 1 px brand line
    // then marks the bottom edge.
    p.fillRect(rect(), AppColors::withOpacity(brand, t.isDark() ? 0.12 : 0.07));
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::withOpacity(brand, 0.5));

    const QRect icon(kPadding, (height() - kIcon) / 2, kIcon, kIcon);
    AppIcons::paint(&p, icon, QStringLiteral("push-pin"), QColor::fromRgba(AppColors::danger), AppIcons::Style::Solid);

    const QRect chip = chipRect();
    QFont chipFont = font();
    chipFont.setPixelSize(12);
    chipFont.setWeight(QFont::DemiBold);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(brand, 0.16));
    p.drawRoundedRect(chip, kChipHeight / 2.0, kChipHeight / 2.0);
    p.setFont(chipFont);
    p.setPen(brand);
    p.drawText(chip, Qt::AlignCenter, chipText());

    // One line, cut with an ellipsis; the stored text is never read as markup.
    const int left = icon.right() + 1 + kGap;
    // The text box runs from the icon to the chip: left = 27 + 1 + 8 = 36. Its width is clamped at
    // 0 when the chip reaches the icon.
    const QRect textBox(left, 0, std::max(0, chip.left() - kGap - left), height());
    QFont textFont = font();
    textFont.setPixelSize(14);
    p.setFont(textFont);
    p.setPen(t.scheme.onSurface);
    QString line = previewText();
    // Newlines become spaces so that a multi-line message elides on one line.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(textFont).elidedText(line, Qt::ElideRight, textBox.width()));
}

void PinnedBanner::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the widget, after a press dragged off it, does nothing.
    if (event->button() != Qt::LeftButton || pinned_.isEmpty() || !rect().contains(event->position().toPoint()))
        return;
    if (chipRect().contains(event->position().toPoint()))
        openDialog();
    else
        emit jumpRequested(pinned_.first()->id);
}

void PinnedBanner::openDialog()
{
    if (!container_)
        return;
    const std::optional<Profile> me = container_->read(currentProfileProvider);
    PinnedDialogRequest request;
    request.context = this;
    request.groupId = groupId_;
    // Unpinning is offered only to administrators. The jump callback holds a QPointer because the
    // dialog may outlive the banner.
    request.canUnpin = me && me->isAdmin();
    QPointer<PinnedBanner> self(this);
    request.jump = [self](const QString& id) {
        if (self)
            emit self->jumpRequested(id);
    };
    const PinnedDialogOpener opener = container_->read(pinnedDialogOpenerProvider);
    // An empty opener leaves the chip without effect.
    if (opener)
        opener(request);
}

} // namespace tl
