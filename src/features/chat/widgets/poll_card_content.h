#pragma once

#include "src/core/models/poll.h"
#include "src/features/chat/widgets/bubble_content.h"
#include "src/features/chat/widgets/poll_rules.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace tl {

class ImageLoader;
namespace list {
class TextBlock;
}

// What a poll bubble is drawn from: the poll row (none while loading, failed or missing), its
// votes (empty before the first list arrives) and the creator line's text.
struct PollSnapshot {
    std::optional<Poll> poll;
    QList<PollVote> votes;
    QString creatorLine; // "Bạn đã tạo", "Tạo bởi …", or empty
};

// The poll card: a green header with the question, the setting badges, one bar per option, the
// vote button and the footer with the total and "Xem chi tiết". Without a poll, the placeholder
// box with the message's text. Laid out once per width (the question wrapped, the options cut and
// the badges measured there), so a repaint only draws.
class PollCardContent : public BubbleContent {
public:
    enum Action { Vote = 1, Details = 2, Menu = 3 };
    static inline const QColor kAccent = QColor(0x0E, 0x9F, 0x5D);

    // Voters' pictures come from `images` (initials without it).
    PollCardContent(const Message& message, PollSnapshot snapshot, const QString& currentUserId, const AppTheme& theme,
        QDateTime now = {}, QPointer<ImageLoader> images = {});
    ~PollCardContent() override;

    const PollSnapshot& snapshot() const { return snapshot_; }
    const poll::Tally& tally() const { return tally_; }
    bool closed() const { return closed_; }
    bool ownerMenu() const;
    // The texts drawn, in order, for tests: badges, option percentages, button, footer.
    QStringList badges() const;
    QString percentText(int option) const;
    QString buttonText() const;
    QString footerText() const;

    QSizeF size(qreal maxWidth) const override;
    void paint(QPainter& p, const QRectF& box, const QColor& foreground, qreal devicePixelRatio) const override;
    int actionAt(QPointF at, const QSizeF& box) const override;
    bool replacesFrame() const override { return true; }

private:
    struct Layout;
    const Layout& layoutFor(qreal width) const;
    void drawQuestion(QPainter& p, const QRectF& box, const QColor& color) const;
    QString question_;
    std::unique_ptr<list::TextBlock> questionText_; // the poll's question, or the placeholder's text
    PollSnapshot snapshot_;
    QString userId_;
    AppTheme theme_;
    QPointer<ImageLoader> images_;
    poll::Tally tally_;
    bool closed_ = false;
    mutable std::unique_ptr<Layout> layout_;
};

} // namespace tl
