/*
 * Builds the search bar: a text field, a loading ring, the hit counter, and up, down and close
 * buttons, all driven by one InChatSearch. The user's edits go to the search, the search's own
 * text resets come back into the field, and each changed signal makes refresh read the search's
 * state again. The field's style sheet is built from the theme at construction and again on every
 * palette change.
 */
#include "src/features/chat/views/in_chat_search_bar.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/views/in_chat_search.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

namespace tl {

InChatSearchBar::InChatSearchBar(InChatSearch* search, QWidget* parent)
    : QWidget(parent)
    , search_(search)
{
    setObjectName(QStringLiteral("inChatSearchBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("inChatSearchField"));
    field_->setPlaceholderText(QStringLiteral("Tìm kiếm trong đoạn chat…"));
    layout->addWidget(field_, 1);
    ring_ = new LoadingView(this);
    ring_->setFixedSize(18, 18);
    layout->addWidget(ring_);
    counter_ = new ThemedLabel(QString(), TextSlot::LabelMedium, this);
    counter_->setObjectName(QStringLiteral("inChatSearchCounter"));
    layout->addWidget(counter_);
    up_ = new IconButton(QStringLiteral("caret-up"), QStringLiteral("Kết quả trước"), this);
    down_ = new IconButton(QStringLiteral("caret-down"), QStringLiteral("Kết quả tiếp theo"), this);
    close_ = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng tìm kiếm"), this);
    layout->addWidget(up_);
    layout->addWidget(down_);
    layout->addWidget(close_);
    restyle();

    // Only the user's edits search; the search's own resets of the text do not.
    connect(field_, &QLineEdit::textEdited, search_, &InChatSearch::onChanged);
    // setText does not emit textEdited, so a reset never starts a search; the comparison skips
    // setting text the field already shows.
    connect(search_, &InChatSearch::textReset, field_, [this](const QString& text) {
        if (field_->text() != text)
            field_->setText(text);
    });
    // Up steps +1, towards higher indexes in the hits; down steps back towards the first hit.
    connect(up_, &QAbstractButton::clicked, search_, [this] { search_->step(+1); });
    connect(down_, &QAbstractButton::clicked, search_, [this] { search_->step(-1); });
    connect(close_, &QAbstractButton::clicked, search_, &InChatSearch::close);
    connect(search_, &InChatSearch::changed, this, &InChatSearchBar::refresh);
    // Shows text the search already holds, such as a prefill made before the bar existed.
    field_->setText(search_->text());
    refresh();
}

void InChatSearchBar::refresh()
{
    const bool hasQuery = !search_->query().isEmpty();
    // The ring shows only until the first hits arrive; during a later search the earlier count
    // shows instead.
    ring_->setVisible(hasQuery && search_->isSearching() && search_->results().isEmpty());
    const QString text = search_->counterText();
    counter_->setText(text);
    counter_->setVisible(!text.isEmpty());
    // The danger colour marks a failure; otherwise the colour follows the theme.
    if (search_->hasError())
        counter_->setColor(QColor::fromRgba(AppColors::danger));
    else
        counter_->setColorFn([](const AppTheme& t) { return t.scheme.onSurfaceVariant; });
    up_->setEnabled(search_->canStepUp());
    down_->setEnabled(search_->canStepDown());
}

void InChatSearchBar::restyle()
{
    const AppTheme& t = AppTheme::of(this);
    // A faint fill that contrasts with the theme: white on dark, black on light.
    const QColor fill = t.isDark() ? AppColors::withOpacity(QColor(Qt::white), 0.08)
                                   : AppColors::withOpacity(QColor(Qt::black), 0.06);
    // The colours are fixed into the style sheet, so restyle must run again when the palette
    // changes.
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1.5px solid transparent; "
                       "border-radius: 10px; padding: 6px 10px; font-size: 15px; color: %2; }"
                       "QLineEdit:focus { border-color: %3; }")
            .arg(AppColors::css(fill), t.scheme.onSurface.name(), QColor::fromRgba(AppColors::brand).name()));
}

void InChatSearchBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Ready for typing as it opens.
    QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

void InChatSearchBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

} // namespace tl
