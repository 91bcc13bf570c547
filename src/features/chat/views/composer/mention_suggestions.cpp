#include "src/features/chat/views/composer/mention_suggestions.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/views/composer/composer_rules.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace tl {

void MentionIndex::setMembers(const QList<Profile>& members, const std::optional<QString>& currentUserId)
{
    members_.clear();
    texts_.clear();
    for (const Profile& p : members) {
        if (currentUserId && p.id == *currentUserId)
            continue;
        members_.append(p);
        texts_.append(VnSearchText(p.displayName));
    }
}

Profile MentionIndex::everyone()
{
    Profile p;
    p.id = QStringLiteral("__all__");
    p.displayName = QStringLiteral("Tất cả");
    p.role = ProfileRole::Member;
    p.status = AccountStatus::Active;
    return p;
}

QList<Profile> MentionIndex::filter(const QString& query) const
{
    QList<Profile> out;
    if (everyoneMatches(query))
        out.append(everyone());
    if (query.isEmpty()) {
        out.append(members_);
        return out;
    }
    const VnQuery q(query);
    for (qsizetype i = 0; i < members_.size(); ++i)
        if (q.matches(texts_[i]))
            out.append(members_[i]);
    return out;
}

int MentionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MentionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    if (role == Qt::DisplayRole)
        return rows_[index.row()].displayName;
    return {};
}

void MentionModel::setRows(QList<Profile> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

namespace {

class MentionDelegate : public QStyledItemDelegate {
public:
    MentionDelegate(MentionModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , model_(model)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {100, MentionSuggestions::kRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Profile& row = model_->rows().at(index.row());
        const QColor green(0xFF0E9F5D);
        const int count = int(model_->rows().size());
        const bool hi = index.row() == std::clamp(model_->highlighted, 0, std::max(0, count - 1));
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (hi) {
            QColor tint = green;
            tint.setAlphaF(0.10);
            p->fillRect(r, tint);
        }
        const QRectF avatarRect(r.left() + 12, r.center().y() - 16 + 1, 32, 32);
        const bool all = row.id == u"__all__";
        QFont f = option.font;
        if (all) {
            QColor tint = green;
            tint.setAlphaF(0.15);
            p->setPen(Qt::NoPen);
            p->setBrush(tint);
            p->drawEllipse(avatarRect);
            f.setBold(true);
            p->setFont(f);
            p->setPen(green);
            p->drawText(avatarRect, Qt::AlignCenter, QStringLiteral("@"));
        } else {
            avatar::paintInitials(p, avatarRect, row.displayName);
        }
        const int textLeft = int(avatarRect.right()) + 12;
        QRect textRect(textLeft, r.top(), r.right() - textLeft - 8, r.height());
        f.setBold(false);
        f.setWeight(hi || all ? QFont::DemiBold : QFont::Medium);
        p->setFont(f);
        p->setPen(hi || all ? green : option.palette.color(QPalette::Text));
        if (all) {
            const int h = option.fontMetrics.height();
            p->drawText(
                textRect.adjusted(0, 0, 0, -h / 2 - 2), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("@Tất cả"));
            QFont small = option.font;
            small.setPixelSize(std::max(10, option.font.pixelSize() - 2));
            p->setFont(small);
            p->setPen(option.palette.color(QPalette::PlaceholderText));
            p->drawText(textRect.adjusted(0, h / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                QStringLiteral("Nhắc tới tất cả mọi người"));
        } else {
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                option.fontMetrics.elidedText(row.displayName, Qt::ElideRight, textRect.width()));
        }
        p->restore();
    }

private:
    MentionModel* model_;
};

} // namespace

MentionSuggestions::MentionSuggestions(state::ProviderContainer& container, const QString& groupId, QWidget* parent)
    : QListView(parent)
    , model_(new MentionModel(this))
{
    setObjectName(QStringLiteral("mentionSuggestions"));
    setModel(model_);
    setItemDelegate(new MentionDelegate(model_, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    applyTheme();
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < model_->rows().size())
            emit picked(model_->rows().at(index.row()));
    });
    hide();
    const std::optional<QString> me = container.read(currentUserIdProvider);
    state::watch(
        this, container, groupMembersProvider(groupId), [this, me](const state::AsyncValue<QList<Profile>>& v) {
            if (!v.hasValue()) {
                loaded_ = false;
                model_->setRows({});
                hide();
                return;
            }
            index_.setMembers(v.value(), me);
            loaded_ = true;
            refilter();
        });
}

// Built before it sits in a window: the colours are read again when the window's palette changes
// or the list is shown.
void MentionSuggestions::applyTheme()
{
    const bool dark = AppTheme::of(this).isDark();
    if (themedDark_ == dark)
        return;
    themedDark_ = dark;
    setStyleSheet(QStringLiteral("QListView#mentionSuggestions { border-top: 1px solid %1; background: %2; }")
                      .arg(dark ? QStringLiteral("#2A3342") : QStringLiteral("#E5E7EB"),
                          dark ? QStringLiteral("#1A2332") : QStringLiteral("#FFFFFF")));
}

void MentionSuggestions::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void MentionSuggestions::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    applyTheme();
}

void MentionSuggestions::setQuery(const QString& query)
{
    query_ = query;
    model_->highlighted = 0;
    refilter();
}

void MentionSuggestions::refilter()
{
    if (!loaded_)
        return;
    model_->setRows(index_.filter(query_));
    setVisible(!model_->rows().isEmpty());
    updateGeometry();
    emit candidatesChanged(model_->rows());
}

void MentionSuggestions::setHighlighted(int index)
{
    model_->highlighted = index;
    viewport()->update();
    if (!isVisible())
        return;
    auto* bar = verticalScrollBar();
    auto* anim = new QPropertyAnimation(bar, "value", this);
    anim->setDuration(120);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setEndValue(std::clamp(index * kRowHeight, bar->minimum(), bar->maximum()));
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize MentionSuggestions::sizeHint() const
{
    return {200, std::min(kMaxHeight, int(model_->rows().size()) * kRowHeight + 1)};
}

} // namespace tl
