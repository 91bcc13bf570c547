/*
 * Draws the hover pill and wires its three icon buttons straight to the bar's own signals, so the
 * owner handles clicks without reaching the buttons. setButtons shows or hides each button and
 * resizes the bar to fit the visible ones. The message id is only stored here, for the owner to
 * read back.
 */
#include "src/features/chat/views/message_hover_bar.h"

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tl {

MessageHoverBar::MessageHoverBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("messageHoverBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    // The larger bottom margin leaves room for the shadow drawn 2 px below the pill.
    row->setContentsMargins(6, 3, 6, 5);
    row->setSpacing(0);
    const auto make = [this, row](const char* icon, const QString& name) {
        auto* b = new IconButton(QString::fromLatin1(icon), name, this);
        b->setObjectName(name);
        b->setIconSize(18);
        b->setFixedSize(30, 30);
        row->addWidget(b);
        return b;
    };
    reaction_ = make("smiley", QStringLiteral("hoverReaction"));
    reply_ = make("arrow-bend-up-left", QStringLiteral("hoverReply"));
    more_ = make("dots-three", QStringLiteral("hoverMore"));
    connect(reaction_, &IconButton::clicked, this, &MessageHoverBar::reactionClicked);
    connect(reply_, &IconButton::clicked, this, &MessageHoverBar::replyClicked);
    connect(more_, &IconButton::clicked, this, &MessageHoverBar::moreClicked);
}

void MessageHoverBar::setButtons(const HoverButtons& buttons)
{
    reaction_->setVisible(buttons.reaction);
    reply_->setVisible(buttons.reply);
    more_->setVisible(buttons.more);
    // Resizes the bar after buttons hide or show, so its width fits only the visible ones.
    adjustSize();
}

void MessageHoverBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    // The pill gives up 3 px at the bottom for its shadow, which is the same path moved down 2 px.
    // A radius of half the height rounds the ends fully: a 36 px tall bar gives a 32 px pill with
    // radius 16.
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -3);
    QPainterPath path;
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.fillPath(path.translated(0, 2), QColor(0, 0, 0, theme.isDark() ? 70 : 28));
    // Falls back to surface when the scheme leaves surfaceContainerHighest unset, that is, an
    // invalid QColor.
    const QColor fill
        = theme.scheme.surfaceContainerHighest.isValid() ? theme.scheme.surfaceContainerHighest : theme.scheme.surface;
    p.fillPath(path, fill);
}

} // namespace tl
