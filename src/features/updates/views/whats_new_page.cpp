/*
 * Builds the release-history page from two providers: the update history and the installed
 * package. Both watches call refresh(), which shows a loading view until both have values and
 * neither is loading, then shows a list of version cards or an empty message; an error on either
 * provider shows a retry that invalidates both. showView() swaps the single content widget under
 * an app bar, which is visible only while the layout is not wide. The version cards are built once
 * by free helpers and are not updated in place; each refresh rebuilds the whole view.
 */
#include "src/features/updates/views/whats_new_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/updates/providers/update_providers.h"

namespace tl {

// Both names are trimmed before comparing. The dot keeps prefix look-alikes apart: installed
// "2.0.10" does not match release "2.0.1", because it does not start with "2.0.1.".
bool matchesInstalled(const AppUpdateInfo& release, const PackageInfo& package)
{
    const QString installed = package.version.trimmed();
    const QString name = release.versionName.trimmed();
    if (name.isEmpty())
        return false;
    return installed == name || installed.startsWith(name + QLatin1Char('.'));
}

namespace {

// A tinted circle (or rounded card) painted behind its children.
class Surface : public QWidget {
public:
    // Circle draws an ellipse, Card a rectangle with 14 px corners, and Pill a rectangle whose
    // corner radius is half its height, so its ends are fully round.
    enum class Shape { Circle, Card, Pill };
    Surface(Shape shape, QWidget* parent)
        : QWidget(parent)
        , shape_(shape)
    {
    }
    // Left as an invalid colour, fill and border are not painted, so a pill can be outline-only or
    // tint-only.
    QColor fill;
    QColor border;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1 px border inside the widget so it is not clipped.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        if (shape_ == Shape::Circle)
            path.addEllipse(r);
        else
            path.addRoundedRect(
                r, shape_ == Shape::Pill ? r.height() / 2 : 14, shape_ == Shape::Pill ? r.height() / 2 : 14);
        if (fill.isValid())
            p.fillPath(path, fill);
        if (border.isValid()) {
            p.setPen(QPen(border, 1));
            p.drawPath(path);
        }
    }

private:
    Shape shape_;
};

// Renders the icon once, at the parent's device pixel ratio, into a fixed-size label; the pixmap
// does not follow later theme or screen changes.
QLabel* iconLabel(const QString& name, int size, const QColor& color, QWidget* parent,
    AppIcons::Style style = AppIcons::Style::Outline)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(AppIcons::pixmap(name, size, color, parent->devicePixelRatioF(), style));
    return label;
}

// The centred block at the top of the history: a tinted circle with the sparkle icon, the page
// title and the installed version.
QWidget* header(const QString& installed, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    auto* badge = new Surface(Surface::Shape::Circle, box);
    QColor tint = QColor::fromRgba(AppColors::brand);
    tint.setAlphaF(0.14);
    badge->fill = tint;
    // 64 px with 16 px margins on each side leaves exactly the 32 px icon in the centre.
    badge->setFixedSize(64, 64);
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(16, 16, 16, 16);
    badgeLayout->addWidget(
        iconLabel(QStringLiteral("sparkle"), 32, QColor::fromRgba(AppColors::brand), badge, AppIcons::Style::Solid));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto* title = new ThemedLabel(QStringLiteral("Lịch sử cập nhật"), TextSlot::TitleLarge, box);
    title->setWeightOverride(700);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* current = new ThemedLabel(QStringLiteral("Bạn đang dùng phiên bản ") + installed, TextSlot::BodyMedium, box);
    current->setObjectName(QStringLiteral("installedVersion"));
    current->setColorFn([](const AppTheme& t) { return t.mutedText; });
    current->setAlignment(Qt::AlignHCenter);
    column->addWidget(current);
    return box;
}

// A small label in a pill: filled draws a light brand tint, otherwise only a brand-coloured
// outline; the text is brand-coloured in both cases.
QWidget* badge(const QString& text, bool filled, QWidget* parent)
{
    auto* pill = new Surface(Surface::Shape::Pill, parent);
    pill->setObjectName(filled ? QStringLiteral("badgeFilled") : QStringLiteral("badgeOutlined"));
    const QColor green = QColor::fromRgba(AppColors::brand);
    if (filled) {
        QColor tint = green;
        tint.setAlphaF(0.14);
        pill->fill = tint;
    } else {
        pill->border = green;
    }
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 2, 8, 2);
    auto* label = new ThemedLabel(text, TextSlot::LabelSmall, pill);
    label->setColor(green);
    label->setWeightOverride(600);
    row->addWidget(label);
    return pill;
}

// One release as a card: the name with at most one badge, an optional date and title, then either
// the release bullets or a placeholder line.
QWidget* versionCard(const AppUpdateInfo& release, bool installed, bool newest, QWidget* parent)
{
    auto* card = new Surface(Surface::Shape::Card, parent);
    card->setObjectName(QStringLiteral("versionCard"));
    card->setProperty("versionName", release.versionName);
    card->setProperty("installed", installed);
    // The properties mirror what the card shows: a release that is both newest and installed is
    // marked installed only, and it gets the filled badge only.
    card->setProperty("newest", newest && !installed);
    const AppTheme& theme = AppTheme::of(parent);
    card->fill = theme.scheme.surfaceContainerLowest;
    // The installed release is picked out by a brand-coloured border; every other card uses the
    // theme's outline colour.
    card->border = installed ? QColor::fromRgba(AppColors::brand) : theme.scheme.outlineVariant;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* name = new ThemedLabel(QStringLiteral("Phiên bản ") + release.versionName, TextSlot::TitleMedium, card);
    name->setWeightOverride(700);
    name->setTextInteractionFlags(Qt::NoTextInteraction);
    name->setMinimumWidth(40);
    top->addWidget(name);
    if (installed)
        top->addWidget(badge(QStringLiteral("Đang dùng"), true, card));
    else if (newest)
        top->addWidget(badge(QStringLiteral("Mới nhất"), false, card));
    top->addStretch(1);
    if (release.date) {
        auto* date = new ThemedLabel(*release.date, TextSlot::BodySmall, card);
        date->setColorFn([](const AppTheme& t) { return t.mutedText; });
        top->addWidget(date);
    }
    column->addLayout(top);
    if (release.title) {
        auto* title = new ThemedLabel(*release.title, TextSlot::BodyLarge, card);
        title->setWeightOverride(700);
        title->setWordWrap(true);
        column->addWidget(title);
    }
    const QStringList points = release.bullets();
    // A release without bullets still shows a line, so its card is not left with only a name.
    if (points.isEmpty()) {
        auto* none
            = new ThemedLabel(QStringLiteral("Không có mô tả chi tiết cho bản này."), TextSlot::BodyMedium, card);
        none->setColorFn([](const AppTheme& t) { return t.mutedText; });
        column->addWidget(none);
    }
    for (const QString& point : points) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(iconLabel(QStringLiteral("check-circle"), 18, QColor::fromRgba(AppColors::brand), card,
                           AppIcons::Style::Solid),
            0, Qt::AlignTop);
        auto* text = new ThemedLabel(point, TextSlot::BodyMedium, card);
        text->setObjectName(QStringLiteral("bullet"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    return card;
}

// A scrolling column of at most 640 px, centred in the page: the header first, then one card per
// release in the order given, with the first treated as newest.
QWidget* historyView(const QList<AppUpdateInfo>& releases, const PackageInfo& package, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(16, 16, 16, 24);
    auto* column = new QWidget(body);
    column->setMaximumWidth(640);
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    cards->addWidget(header(package.version, column));
    bool marked = false;
    for (qsizetype i = 0; i < releases.size(); ++i) {
        const bool installed = !marked && matchesInstalled(releases[i], package);
        marked = marked || installed;
        cards->addWidget(versionCard(releases[i], installed, i == 0, column));
    }
    cards->addStretch(1);
    // The column takes the width up to 640 px; the stretches share what is left.
    outer->addStretch(1);
    outer->addWidget(column, 1000);
    outer->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

// A vertically centred state view: a 48 px muted icon, a muted text line and an optional action
// widget, with stretches above and below.
QWidget* centred(const QString& icon, const QString& text, QWidget* action, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    const QColor muted = AppTheme::of(parent).mutedText;
    column->addWidget(iconLabel(icon, 48, muted, box), 0, Qt::AlignHCenter);
    auto* label = new ThemedLabel(text, TextSlot::BodyLarge, box);
    label->setObjectName(QStringLiteral("stateText"));
    label->setColorFn([](const AppTheme& t) { return t.mutedText; });
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    if (action)
        column->addWidget(action, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace

// Starts on a loading view before subscribing, so the page has content even if neither provider
// has reported yet.
WhatsNewPage::WhatsNewPage(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("WhatsNewPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new QWidget(this);
    appBar_->setObjectName(QStringLiteral("whatsNewAppBar"));
    appBar_->setFixedHeight(56);
    auto* bar = new QHBoxLayout(appBar_);
    bar->setContentsMargins(16, 0, 16, 0);
    auto* barTitle = new ThemedLabel(QStringLiteral("Lịch sử cập nhật"), TextSlot::TitleLarge, appBar_);
    bar->addWidget(barTitle);
    column->addWidget(appBar_);
    // On wide layouts the page leaves out its own app bar and follows each later change of the
    // layout mode.
    auto* watcher = new LayoutModeWatcher(this);
    appBar_->setVisible(!watcher->isWide());
    connect(watcher, &LayoutModeWatcher::wideChanged, this, [this](bool wide) { appBar_->setVisible(!wide); });

    showView(View::Loading, new LoadingView(this));
    // Both providers feed the same refresh(), which reads them both again, so the order in which
    // they report does not matter.
    state::watch(this, container_, updateHistoryProvider, [this](const auto&) { refresh(); });
    state::watch(this, container_, packageInfoProvider, [this](const auto&) { refresh(); });
}

bool WhatsNewPage::hasAppBar() const
{
    // isHidden() reflects the bar's own visibility flag, so the answer does not depend on whether
    // the page itself is shown yet.
    return !appBar_->isHidden();
}

void WhatsNewPage::refresh()
{
    const auto history = container_.read(updateHistoryProvider);
    const auto package = container_.read(packageInfoProvider);
    // A provider that holds a value but is reloading counts as not ready, so a retry or
    // invalidation shows the spinner rather than the old history.
    if (history.hasValue() && package.hasValue() && !history.isLoading() && !package.isLoading()) {
        const QList<AppUpdateInfo>& releases = *history.valueOrNull();
        if (releases.isEmpty())
            showView(View::Empty,
                centred(QStringLiteral("sparkle"), QStringLiteral("Chưa có thông tin cập nhật."), nullptr, this));
        else
            showView(View::History, historyView(releases, *package.valueOrNull(), this));
        return;
    }
    // An error on either provider shows the error view, even when the other provider already has
    // its value.
    if (history.hasError() || package.hasError()) {
        QPushButton* retry = outlinedButton(QStringLiteral("Thử lại"), this);
        retry->setIcon(AppIcons::icon(QStringLiteral("arrow-clockwise"), QColor::fromRgba(AppColors::brand)));
        retry->setObjectName(QStringLiteral("retryButton"));
        // The retry invalidates both providers, and the watches then run refresh() again with the
        // new states.
        state::ProviderContainer* c = &container_;
        connect(retry, &QPushButton::clicked, this, [c] {
            c->invalidate(updateHistoryProvider);
            c->invalidate(packageInfoProvider);
        });
        showView(View::Error,
            centred(QStringLiteral("warning"), QStringLiteral("Không tải được thông tin cập nhật.\nVui lòng thử lại."),
                retry, this));
        return;
    }
    // While still waiting, the current spinner is kept instead of being replaced on every provider
    // report.
    if (view_ != View::Loading)
        showView(View::Loading, new LoadingView(this));
}

// Replaces the single content widget below the app bar and records which kind of view it is for
// view().
void WhatsNewPage::showView(View view, QWidget* content)
{
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        // The old content is detached and deleted later, so a swap started from one of its own
        // signals, such as the retry click, does not delete the sender while it is still emitting.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = content;
    view_ = view;
    // A stretch factor of 1 gives the content all the height the app bar leaves.
    static_cast<QVBoxLayout*>(layout())->addWidget(content_, 1);
    content_->setVisible(true);
}

} // namespace tl
