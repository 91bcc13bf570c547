/*
 * Shows who chose each option of a poll as a flat list of painted rows for list::ListView. The
 * constructor builds a header styled by `wide`, then fills rows_ and the matching texts_. For an
 * anonymous poll that is a single notice; otherwise each option gets a header row with its count
 * and share, a placeholder note when nobody chose it, and one row per voter, with the current user
 * marked. The view itself is the list's source through rowAt, and the destructor detaches it from
 * the list. Every row type has a fixed height, so the list's minimum height is computed up front.
 */
#include "src/features/chat/polls/poll_voters_sheet.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/widgets/poll_rules.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

// An option's band: a tinted background, the summary right-aligned 16px from the edge, and the
// option text elided to fit the space left.
class GroupHeaderRow : public list::ListRow {
public:
    GroupHeaderRow(QString text, QString summary)
        : text_(std::move(text))
        , summary_(std::move(summary))
    {
    }
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        const QColor band = c.theme.scheme.surfaceContainerHighest;
        p.fillRect(QRect(0, 0, c.width, c.height), AppColors::withOpacity(band, 0.35));
        const QFont sf = appFont(12, 600);
        // The summary is measured first so the title gets only the space that remains.
        const qreal sw = QFontMetricsF(sf).horizontalAdvance(summary_);
        p.setFont(sf);
        p.setPen(c.theme.scheme.onSurfaceVariant);
        p.drawText(QRectF(c.width - 16 - sw, 0, sw, c.height), Qt::AlignVCenter, summary_);
        const QFont tf = appFont(14, 700);
        p.setFont(tf);
        p.setPen(c.theme.scheme.onSurface);
        // Full width minus 16px margins on both sides, the summary and a 12px gap, but at least
        // 10: width 400 with an 80px summary leaves 276.
        const qreal tw = std::max<qreal>(10, c.width - 32 - sw - 12);
        p.drawText(
            QRectF(16, 0, tw, c.height), Qt::AlignVCenter, QFontMetricsF(tf).elidedText(text_, Qt::ElideRight, tw));
    }

protected:
    QSize computeNaturalSize() const override { return {200, 40}; }
    // The height is 40 at every width.
    int computeHeight(int) const override { return 40; }

private:
    QString text_, summary_;
};

// One voter: a 36px avatar at (16, 8), the name from x 64 and, for the current user, a "Bạn" pill
// after the name.
class VoterRow : public list::ListRow {
public:
    VoterRow(QString name, QString avatarUrl, bool me, QPointer<ImageLoader> images)
        : name_(std::move(name))
        , avatarUrl_(std::move(avatarUrl))
        , me_(me)
        , images_(std::move(images))
    {
    }
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        p.setRenderHint(QPainter::Antialiasing);
        avatar::paintFromLoader(&p, QRectF(16, 8, 36, 36), images_, c.devicePixelRatio, avatarUrl_, name_);
        const QFont f = appFont(14, 600);
        // The pill is its text advance plus 16px of padding, or zero for anyone else.
        const qreal pill = me_ ? QFontMetricsF(appFont(11, 700)).horizontalAdvance(u"Bạn"_s) + 16 : 0;
        // Space for the name: width 400 with a 40px pill leaves 400 − 64 − 16 − 40 − 8 = 272.
        const qreal w = std::max<qreal>(10, c.width - 64 - 16 - pill - 8);
        p.setFont(f);
        p.setPen(c.theme.scheme.onSurface);
        p.drawText(QRectF(64, 0, w, 52), Qt::AlignVCenter, QFontMetricsF(f).elidedText(name_, Qt::ElideRight, w));
        if (me_) {
            // The pill sits 8px after the name's drawn width, capped at w so an elided name cannot
            // push it out of the row.
            const qreal x = 64 + std::min(w, QFontMetricsF(f).horizontalAdvance(name_)) + 8;
            const QRectF r(x, 16, pill, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(AppColors::brandColor, 0.12));
            p.drawRoundedRect(r, 10, 10);
            p.setFont(appFont(11, 700));
            p.setPen(AppColors::brandColor);
            p.drawText(r, Qt::AlignCenter, u"Bạn"_s);
        }
    }

protected:
    QSize computeNaturalSize() const override { return {200, 52}; }
    int computeHeight(int) const override { return 52; }

private:
    QString name_;
    QString avatarUrl_;
    bool me_;
    QPointer<ImageLoader> images_;
};

// Secondary text: a centred icon with wrapped text below it for the anonymous notice, or one
// vertically centred line otherwise.
class NoteRow : public list::ListRow {
public:
    NoteRow(QString text, bool anonymous)
        : text_(std::move(text))
        , anonymous_(anonymous)
    {
    }
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        const QColor secondary = c.theme.scheme.onSurfaceVariant;
        p.setFont(appFont(13));
        p.setPen(secondary);
        if (anonymous_) {
            // A 34px icon centred at the top, with the text wrapped from y 56 down.
            AppIcons::paint(&p, QRectF(c.width / 2.0 - 17, 16, 34, 34), u"eye-slash"_s, secondary);
            p.drawText(QRectF(16, 56, c.width - 32, c.height - 56), Qt::AlignHCenter | Qt::TextWordWrap, text_);
        } else {
            p.drawText(QRectF(16, 0, c.width - 32, c.height), Qt::AlignVCenter, text_);
        }
    }

protected:
    QSize computeNaturalSize() const override { return {200, anonymous_ ? 110 : 40}; }
    // 110 for the anonymous notice, 40 for a one-line note.
    int computeHeight(int) const override { return anonymous_ ? 110 : 40; }

private:
    QString text_;
    bool anonymous_;
};
} // namespace

// count 3 of total 12 gives "3 phiếu · " followed by poll::sharePercent(3, 12) and "%".
QString PollVotersView::groupSummary(int count, int total)
{
    return QString::number(count) + u" phiếu · "_s + QString::number(poll::sharePercent(count, total)) + u"%"_s;
}

PollVotersView::PollVotersView(
    Poll poll, QList<PollVote> votes, QString userId, bool wide, QPointer<ImageLoader> images, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"PollVotersView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* hl = new QHBoxLayout(header);
    auto* icon = new QLabel(header);
    auto* title = new QLabel(poll.question, header);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    if (wide) {
        header->setAutoFillBackground(true);
        header->setStyleSheet(u"background:%1;"_s.arg(AppColors::brandColor.name()));
        hl->setContentsMargins(16, 12, 8, 12);
        icon->setPixmap(AppIcons::pixmap(u"chart-bar"_s, 20, Qt::white, devicePixelRatioF(), AppIcons::Style::Solid));
        title->setStyleSheet(u"color:white;font-size:16px;font-weight:700;"_s);
    } else {
        hl->setContentsMargins(16, 4, 16, 8);
        icon->setPixmap(
            AppIcons::pixmap(u"chart-bar"_s, 18, AppColors::brandColor, devicePixelRatioF(), AppIcons::Style::Solid));
        title->setStyleSheet(u"font-size:15px;font-weight:700;"_s);
    }
    hl->addWidget(icon);
    hl->addWidget(title, 1);
    if (wide) {
        auto* close = new QToolButton(header);
        close->setObjectName(u"pollVotersClose"_s);
        close->setToolTip(u"Đóng"_s);
        close->setAutoRaise(true);
        close->setIcon(AppIcons::icon(u"x"_s, Qt::white));
        connect(close, &QToolButton::clicked, this, &PollVotersView::closeRequested);
        hl->addWidget(close);
    }
    column->addWidget(header);

    // An anonymous poll shows only the notice; no tally is computed and no voter data is read.
    if (poll.anonymous) {
        const QString notice = u"Cuộc bình chọn này ẩn danh — không xem được ai đã chọn gì."_s;
        rows_.push_back(std::make_unique<NoteRow>(notice, true));
        texts_.append(notice);
    } else {
        // The tally's counts and voters are indexed like poll.options, which drives the loop
        // below.
        const poll::Tally t = poll::tally(poll, votes, userId);
        for (int i = 0; i < poll.options.size(); ++i) {
            const QString summary = groupSummary(t.counts[i], t.total);
            rows_.push_back(std::make_unique<GroupHeaderRow>(poll.options[i].text, summary));
            // texts_ gets one entry per row in rows_, in the same order, with parts joined by " |
            // ".
            texts_.append(poll.options[i].text + u" | "_s + summary);
            if (t.voters[i].isEmpty()) {
                rows_.push_back(std::make_unique<NoteRow>(u"Chưa có ai chọn"_s, false));
                texts_.append(u"Chưa có ai chọn"_s);
            }
            for (const PollVote& v : t.voters[i]) {
                const QString name = v.displayName.value_or(u"Người dùng"_s);
                // An empty userId marks nobody as the user, not even votes whose own userId is
                // empty.
                const bool me = !userId.isEmpty() && v.userId == userId;
                rows_.push_back(std::make_unique<VoterRow>(name, v.avatarUrl.value_or(QString()), me, images));
                texts_.append(me ? name + u" | Bạn"_s : name);
            }
        }
    }
    view_ = new list::ListView(this);
    view_->setObjectName(u"pollVotersList"_s);
    view_->setStickyEdge(list::Edge::Top);
    view_->setSource(this);
    if (images) // a picture that arrives shows at once
        connect(images, &ImageLoader::finished, view_->viewport(), qOverload<>(&QWidget::update));
    // The heights of all rows at width 400 plus 4, capped at 480, set the minimum: two options
    // with one voter each give 40 + 52 + 40 + 52 + 4 = 188.
    int h = 0;
    for (const auto& r : rows_)
        h += r->heightForWidth(400);
    view_->setMinimumHeight(std::min(h + 4, wide ? 540 - 60 : 480));
    column->addWidget(view_, 1);
}

PollVotersView::~PollVotersView()
{
    // rows_ is destroyed before the QWidget base deletes its children, so the list is detached
    // first and cannot reach destroyed rows.
    view_->setSource(nullptr);
}

const list::ListRow& PollVotersView::rowAt(int index) const
{
    // No bounds check: index must lie in [0, rows_.size()).
    return *rows_[size_t(index)];
}

} // namespace tl
