/*
 * Builds the small Qt widgets the duty screens share: labels, page frames with a message page,
 * scrolling row columns, banners, chips, review and cancelled-day rows, and cards. Each builder
 * creates fresh widgets under the given parent and returns them, keeping no state between calls.
 * Several builders hand an inner widget or layout back through an out-parameter (`messagePage`,
 * `rows`, `body`) so the caller can fill it after the call. A message page from pageFrame is later
 * emptied and refilled by fillMessage, which relies on clearLayout.
 */
#include "src/features/calendar/duty/duty_widgets.h"
#include "src/features/calendar/widgets/page_bar.h"

#include "src/core/models/duty_roster.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/brand_header.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/calendar/duty/duty_rules.h"
#include "src/features/calendar/widgets/detail_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tl::duty {

QLabel* label(const QString& text, int px, bool bold, QWidget* parent)
{
    return detailLabel(text, px, bold, parent);
}

// The stack's first page is the message page, so it is what shows until the caller adds other
// pages and switches to them; the caller gets the message page through `messagePage` and the stack
// as the return value.
QStackedWidget* pageFrame(QWidget* page, const QString& title, std::function<void()> back, QWidget** messagePage)
{
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addPageBar(page, column, title, std::move(back));
    auto* stack = new QStackedWidget(page);
    *messagePage = new QWidget(stack);
    // The message page gets an empty QVBoxLayout here so that fillMessage can later reach it
    // through `layout()` and replace its contents.
    new QVBoxLayout(*messagePage);
    stack->addWidget(*messagePage);
    // Stretch 1 gives the stack all the height left below the page bar.
    column->addWidget(stack, 1);
    return stack;
}

QWidget* scrollColumn(QBoxLayout* into, QWidget* parent, QVBoxLayout** rows)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the host follow the viewport's width, so rows fill the column; the
    // host, not the scroll area, is returned so callers can parent row widgets to it.
    scroll->setWidgetResizable(true);
    auto* host = new QWidget(scroll);
    *rows = new QVBoxLayout(host);
    (*rows)->setContentsMargins(8, 0, 8, 0);
    scroll->setWidget(host);
    into->addWidget(scroll, 1);
    return host;
}

void clearLayout(QLayout* layout)
{
    // Drains from the front until `takeAt` returns null; for spacer or nested-layout items
    // `widget()` is null and deleting it does nothing.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void fillMessage(QWidget* page, const QString& text)
{
    auto* layout = page->layout();
    clearLayout(layout);
    // An empty text means the content is still loading, so a LoadingView replaces the message.
    if (text.isEmpty()) {
        layout->addWidget(new LoadingView(page));
        return;
    }
    auto* l = label(text, 14, false, page);
    l->setAlignment(Qt::AlignCenter);
    l->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(l);
}

void showResult(QWidget* context, const QString& code, const QString& success, const QString& failure)
{
    // Only the exact code "ok" counts as success; "error" or any other code shows the failure
    // text.
    if (code == QLatin1String("ok"))
        showAppSuccess(context, success);
    else
        showAppError(context, failure);
}

QWidget* banner(const QString& icon, const QColor& colour, const QString& text, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("dutyBanner"));
    w->setAttribute(Qt::WA_StyledBackground);
    // The colour's RGB fills both rules, `%1`–`%3` reused: the fill at alpha 0.12 and the border
    // at 0.35. The object-name selector keeps the style off the child labels, and
    // WA_StyledBackground lets a plain QWidget paint it.
    w->setStyleSheet(
        QStringLiteral("#dutyBanner { background: rgba(%1,%2,%3,0.12); border: 1px solid rgba(%1,%2,%3,0.35); "
                       "border-radius: 10px; }")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue()));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(10, 10, 10, 10);
    auto* ic = new QLabel(w);
    // The pixmap is made at the widget's device pixel ratio so the 20 px icon stays sharp on
    // high-density screens.
    ic->setPixmap(AppIcons::pixmap(icon, 20, colour, w->devicePixelRatioF()));
    row->addWidget(ic);
    auto* t = label(text, 14, true, w);
    t->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    row->addWidget(t, 1);
    return w;
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* s = label(text, 12, true, parent);
    s->setForegroundRole(QPalette::PlaceholderText);
    return s;
}

QWidget* rotationChip(
    const QString& text, bool assigned, const QString& avatarUrl, const QString& name, bool today, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setObjectName(QStringLiteral("chip"));
    // Today's chip gets a tinted fill and a thicker border; other chips only get a border in the
    // palette's mid colour.
    w->setStyleSheet(today
            ? QStringLiteral("#chip { background: #E7F6EE; border: 1.5px solid #0E9F5D; border-radius: 14px; }")
            : QStringLiteral("#chip { border: 1px solid palette(mid); border-radius: 14px; }"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(4, 3, 10, 3);
    row->setSpacing(6);
    // An assigned day shows the assignee's avatar, whose tap does nothing; otherwise a generic
    // user icon is drawn in the theme's muted text colour.
    if (assigned) {
        UserAvatar::Fields f;
        f.avatarUrl = avatarUrl;
        f.displayName = name;
        f.radius = 10;
        f.onTap = [] {};
        row->addWidget(new UserAvatar(f, w));
    } else {
        auto* ic = new QLabel(w);
        ic->setPixmap(
            AppIcons::pixmap(QStringLiteral("user"), 18, AppTheme::of(parent).mutedText, w->devicePixelRatioF()));
        row->addWidget(ic);
    }
    // The chip text is bold only for today, and no wrapping keeps the chip to a single line.
    auto* t = label(text, 12, today, w);
    t->setWordWrap(false);
    if (today)
        t->setStyleSheet(QStringLiteral("color: #0E9F5D;"));
    row->addWidget(t);
    return w;
}

QWidget* reviewRow(const DutyRosterLog& log, const QString& name, const QString& second, QWidget* parent,
    std::function<void(bool)> onReview)
{
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 4, 0, 4);
    auto* top = new QHBoxLayout;
    UserAvatar::Fields f;
    // The avatar URL comes from the log's assignee when there is one and it has a URL, else an
    // empty string; the display name is passed in separately.
    f.avatarUrl = log.assignee ? log.assignee->avatarUrl.value_or(QString()) : QString();
    f.displayName = name;
    f.radius = 14;
    f.onTap = [] {};
    top->addWidget(new UserAvatar(f, w));
    auto* texts = new QVBoxLayout;
    texts->addWidget(label(name, 14, true, w));
    auto* s = label(second, 12, false, w);
    s->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(s);
    top->addLayout(texts, 1);
    col->addLayout(top);
    auto* buttons = new QHBoxLayout;
    auto* done = outlinedButton(QStringLiteral("Hoàn thành"), w);
    done->setIcon(AppIcons::icon(QStringLiteral("check-circle"), QColor(0xFF0E9F5D)));
    done->setStyleSheet(QStringLiteral("color: #0E9F5D; border-color: #0E9F5D;"));
    auto* missed = outlinedButton(QStringLiteral("Chưa hoàn thành"), w);
    missed->setIcon(AppIcons::icon(QStringLiteral("x-circle"), QColor(0xFFDC2626)));
    missed->setStyleSheet(QStringLiteral("color: #DC2626; border-color: #DC2626;"));
    // Both buttons report through the same callback, with true for the first and false for the
    // second; using `w` as the context ends the connections when the row is destroyed.
    QObject::connect(done, &QPushButton::clicked, w, [onReview] { onReview(true); });
    QObject::connect(missed, &QPushButton::clicked, w, [onReview] { onReview(false); });
    buttons->addWidget(done);
    buttons->addWidget(missed);
    col->addLayout(buttons);
    return w;
}

QWidget* cancelledRow(QDate day, QWidget* parent, std::function<void()> onRestore)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto* ic = new QLabel(w);
    ic->setPixmap(AppIcons::pixmap(QStringLiteral("calendar-x"), 18, QColor(0xFFDC2626), w->devicePixelRatioF()));
    row->addWidget(ic);
    row->addWidget(label(dayText(day), 14, false, w), 1);
    auto* restore = textButton(QStringLiteral("Khôi phục"), w);
    // The callback is copied into the lambda, so it must still be valid whenever the button is
    // clicked while the row exists.
    QObject::connect(restore, &QPushButton::clicked, w, [onRestore] { onRestore(); });
    row->addWidget(restore);
    return w;
}

void setShellSubtitle(QWidget* shell, const QString& subtitle)
{
    // The cast is unchecked, so `shell` must be a LeavePickerShell. Every non-empty header label
    // whose text differs from the title is overwritten, which is why a shell made with an empty
    // subtitle has no label to change.
    auto* header = static_cast<LeavePickerShell*>(shell)->header();
    for (QLabel* l : header->findChildren<QLabel*>())
        if (l->text() != header->title() && !l->text().isEmpty())
            l->setText(subtitle);
}

QWidget* card(const QString& title, const QString& subtitle, QWidget* parent, QBoxLayout** body)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("dutyCard"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#dutyCard { background: palette(base); border: 1px solid palette(midlight); "
                                    "border-radius: 14px; }"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    col->addWidget(label(title, 15, true, w));
    // With an empty subtitle no second label is added.
    if (!subtitle.isEmpty()) {
        auto* s = label(subtitle, 12, false, w);
        s->setForegroundRole(QPalette::PlaceholderText);
        col->addWidget(s);
    }
    *body = col;
    return w;
}

} // namespace tl::duty
