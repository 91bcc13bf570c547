/*
 * Implements a drop-down number field and the sheets built from rows of these fields, ending with
 * the date and month sheet. SpinnerField paints its value. On a click or key it builds a fresh
 * popup holding a list view fed by MenuRows. The list's arrow, Enter and Escape keys reach the
 * field through an event filter, and a choice closes the popup, stores the value and emits
 * changed. SpinnerSheet lays out a title, captioned fields, a message line, a divider and buttons,
 * styles them from the window's palette and then calls the subclass's refresh. DateSpinnerSheet
 * writes each field's change into its DateSpinnerModel, then rebuilds all fields, the line and the
 * done button's enabled state from the model.
 */
#include "src/core/widgets/pickers/date_spinner_sheet.h"

#include "src/core/theme/app_colors.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/pickers/picker_fonts.h"
#include "src/core/widgets/pickers/picker_icons.h"
#include "src/core/widgets/pickers/picker_palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <vector>

namespace tl {

using namespace pickers;
using namespace Qt::StringLiterals;

namespace {
using AppColors::css;
constexpr int kMenuTextLeft = 12;
} // namespace

// One entry of the menu: a padded line of text, the current value on its tint in the accent
// colour, a soft fill under the pointer or the keyboard's row, and no focus frame.
class SpinnerField::MenuRow : public list::ListRow {
public:
    // pal is held by reference, not copied: it points at the pal of the MenuRows that made the
    // row, so a row must not outlive that MenuRows.
    MenuRow(QString text, bool current, const Pal& pal, const QFont& font)
        : text_(std::move(text))
        , current_(current)
        , pal_(pal)
        , font_(font)
    {
    }

    // The current value's tint wins over hover and keyboard selection, so the current row keeps
    // its look when the pointer or the arrow keys reach it. Other rows get the field fill only
    // while hovered or selected.
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        const QRect r(0, 0, c.width, c.height);
        if (current_) {
            QColor tint = pal_.accent;
            tint.setAlphaF(0.14);
            p.fillRect(r, tint);
        } else if (c.hovered || c.selected) {
            p.fillRect(r, pal_.fieldFill);
        }
        p.setFont(font_);
        p.setPen(current_ ? pal_.accent : pal_.strong);
        // Text runs from kMenuTextLeft to 6 px short of the right edge and is elided there, so a
        // long item text ends in an ellipsis.
        const QRect text = r.adjusted(kMenuTextLeft, 0, -6, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font_).elidedText(text_, Qt::ElideRight, text.width()));
    }

protected:
    // Every row has the same fixed height at any width, matching the estimated row height openMenu
    // gives the list and the popup height it computes.
    QSize computeNaturalSize() const override { return {0, kSpinnerItemHeight}; }
    int computeHeight(int) const override { return kSpinnerItemHeight; }

private:
    QString text_;
    bool current_;
    const Pal& pal_;
    QFont font_;
};

// The menu's rows, made once per opening, and the keyboard's row.
class SpinnerField::MenuRows : public list::ListSource {
public:
    Pal pal;
    std::vector<std::unique_ptr<MenuRow>> rows;
    // Index of the row the arrow keys and Enter act on. It is -1 when no item equals the field's
    // value, until the first arrow press moves it to row 0.
    int keyboardRow = -1;

    int rowCount() const override { return int(rows.size()); }
    // vector::at throws on an index outside the rows, so the list may only ask for indexes below
    // rowCount.
    const list::ListRow& rowAt(int index) const override { return *rows.at(size_t(index)); }
    // Only the keyboard row is reported as selected; hover reaches the row through the paint
    // context instead.
    list::RowFlags rowFlags(int index) const override
    {
        list::RowFlags flags;
        flags.selected = index == keyboardRow;
        return flags;
    }
};

// ---------------------------------------------------------------------------------------------

SpinnerField::SpinnerField(int value, QList<int> items, ItemText text, QWidget* parent)
    : QWidget(parent)
    , value_(value)
    , items_(std::move(items))
    , text_(std::move(text))
{
    // Strong focus lets Tab and clicks focus the field, so keyPressEvent can open the menu from
    // the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A press on the field while its menu is open only closes the menu.
    setAttribute(Qt::WA_NoMouseReplay);
    // The accessible description carries the shown text, and setItems and choose rewrite it
    // whenever the value changes.
    setAccessibleDescription(text_(value_));
}

// Deleting the popup here in the body, with the list inside it, runs before the members are
// destroyed, so the list is gone before rows_ is.
SpinnerField::~SpinnerField()
{
    delete popup_;
}

// Reports -1 while the menu is closed, even though rows_ keeps its last keyboard row after the
// popup hides.
int SpinnerField::menuRow() const
{
    return isMenuOpen() && rows_ ? rows_->keyboardRow : -1;
}

// Moves the keyboard highlight, repaints only the old and new rows, and scrolls only when the new
// row's top is above the viewport or its bottom is past it. A row already fully in view causes no
// scrolling.
void SpinnerField::moveMenuRow(int row)
{
    if (!rows_ || rows_->rows.empty())
        return;
    const int old = rows_->keyboardRow;
    // Clamped to the rows, so Up on the first row and Down on the last leave the row in place.
    // With 12 rows, a request for 12 becomes 11 and -1 becomes 0.
    rows_->keyboardRow = std::clamp(row, 0, int(rows_->rows.size()) - 1);
    if (old >= 0)
        list_->updateRow(old);
    list_->updateRow(rows_->keyboardRow);
    const QRect r = list_->rowRect(rows_->keyboardRow);
    if (r.top() < 0)
        list_->scrollToRow(rows_->keyboardRow, 0);
    else if (r.bottom() >= list_->viewport()->height())
        list_->scrollToRow(rows_->keyboardRow, 1);
}

// Replaces the choices and the value without emitting changed. The menu picks up the new items at
// its next opening, because rows are made only in openMenu.
void SpinnerField::setItems(QList<int> items, int value)
{
    items_ = std::move(items);
    value_ = value;
    setAccessibleDescription(text_(value_));
    update();
}

// The height matches minimumSizeHint and the Fixed vertical policy; the width can shrink to 64,
// with the text elided.
QSize SpinnerField::sizeHint() const
{
    return QSize(96, 44);
}

QSize SpinnerField::minimumSizeHint() const
{
    return QSize(64, 44);
}

// Draws a rounded box, the value's text and a chevron. The border takes the accent colour while
// the field itself has focus.
void SpinnerField::paintEvent(QPaintEvent*)
{
    const Pal pal = Pal::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? pal.accent : pal.border, 1));
    p.setBrush(pal.fieldFill);
    // The half-pixel inset centres the 1 px pen on whole pixels, so the antialiased border stays
    // sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QFont font = pickerFont(this, 15, QFont::Bold);
    p.setFont(font);
    p.setPen(pal.strong);
    // The text keeps 12 px on the left and 30 px on the right for the chevron. At width 96 the
    // text gets 54 px (12 to 66) and the 16 px chevron sits from 68 to 84, vertically centred.
    const QRectF textRect(12, 0, width() - 12 - 30, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textRect.width()));
    paintPickerIcon(p, QRectF(width() - 28, (height() - 16) / 2.0, 16, 16), PickerIcon::chevronDown, pal.secondary);
}

// Only the left button toggles the menu; other buttons go to QWidget.
void SpinnerField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        toggleMenu();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// These keys only open the menu. Once it is open the list has focus, and its keys go through
// eventFilter instead.
void SpinnerField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        openMenu();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// popup_ is a QPointer, so this is false both before the first opening and after the popup was
// deleted.
bool SpinnerField::isMenuOpen() const
{
    return popup_ && popup_->isVisible();
}

// list_ stays set after the popup hides, so it is returned only while the popup is visible.
list::ListView* SpinnerField::menu() const
{
    return isMenuOpen() ? list_ : nullptr;
}

void SpinnerField::toggleMenu()
{
    if (isMenuOpen())
        closeMenu();
    else
        openMenu();
}

// Hides the popup but keeps it; it is deleted at the next openMenu or in the destructor.
void SpinnerField::closeMenu()
{
    if (popup_)
        popup_->hide();
}

// Each opening rebuilds the popup, the rows and the list from the current items and value. The
// popup sits below the field, or above it when it would not fit on the screen, and takes keyboard
// focus.
void SpinnerField::openMenu()
{
    const Pal pal = Pal::of(this);
    delete popup_;
    // Qt::Popup makes the frame a top-level window that closes on a click outside it. The field is
    // its parent, so it is destroyed with the field.
    auto* popup = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    popup_ = popup;
    popup->setObjectName(u"spinnerMenu"_s);
    popup->setAttribute(Qt::WA_StyledBackground);
    // The object-name selector limits the rule to the frame itself, so the border and radius do
    // not cascade into the list.
    popup->setStyleSheet(
        u"#spinnerMenu{background:%1;border:1px solid %2;border-radius:10px;}"_s.arg(css(pal.sheet), css(pal.border)));
    auto* layout = new QVBoxLayout(popup);
    // The 1 px margins keep the list inside the frame's 1 px border; they are the +2 in the popup
    // height below.
    layout->setContentsMargins(1, 1, 1, 1);
    // The old popup is gone with its list: the rows can be replaced.
    rows_ = std::make_unique<MenuRows>();
    rows_->pal = pal;
    const QFont normal = pickerFont(this, 14, QFont::Medium);
    const QFont current = pickerFont(this, 14, QFont::ExtraBold);
    int currentRow = -1;
    rows_->rows.reserve(size_t(items_.size()));
    for (int i = 0; i < items_.size(); ++i) {
        // Every item equal to the value is marked current, and currentRow ends on the last of
        // them.
        const bool isCurrent = items_[i] == value_;
        if (isCurrent)
            currentRow = i;
        rows_->rows.push_back(
            std::make_unique<MenuRow>(text_(items_[i]), isCurrent, rows_->pal, isCurrent ? current : normal));
    }
    // With no current item, keyboardRow starts at -1, and the first arrow press lands on row 0.
    rows_->keyboardRow = currentRow;
    list_ = new list::ListView(popup);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStickyEdge(list::Edge::Top);
    list_->setEstimatedRowHeight(kSpinnerItemHeight);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet colour is captured by value, so the painter does not depend on this call's local
    // pal.
    list_->setBackgroundPainter([sheet = pal.sheet](QPainter& p, const QRect& clip) { p.fillRect(clip, sheet); });
    list_->setSource(rows_.get());
    layout->addWidget(list_);
    // Rows were built from items_ in order, so a clicked row maps back to items_ by index; the
    // bounds check drops indexes outside items_.
    connect(list_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        if (row >= 0 && row < items_.size())
            choose(items_[row]);
    });
    // Lets this field take the list's arrow, Enter and Escape keys before the list and any
    // shortcut do.
    list_->installEventFilter(this);

    // The height fits every row up to kSpinnerMenuMaxHeight, plus 2 for the frame border. For
    // example, were the item height 40 and the cap 260, 3 items would give 122 and 12 months 262.
    const int height = std::min(int(items_.size()) * kSpinnerItemHeight, kSpinnerMenuMaxHeight) + 2;
    popup->resize(width(), height);
    // The default place is kSpinnerMenuGap below the field's bottom. It is in global coordinates
    // because the popup is a top-level window.
    QPoint at = mapToGlobal(QPoint(0, this->height() + kSpinnerMenuGap));
    // A field near the bottom of the screen (a bottom sheet) opens its menu above itself, the
    // same gap away, rather than past the screen's edge.
    if (const QScreen* screen = this->screen()) {
        const QRect free = screen->availableGeometry();
        const int above = mapToGlobal(QPoint(0, -kSpinnerMenuGap - height)).y();
        // free.bottom() + 1 is the first row past the available area, since QRect's bottom is
        // inclusive. With an area from 0 to 1079 and a 262 px menu whose top would be at 900, 1162
        // passes 1080, so the menu moves above the field if that spot is not above the area's top;
        // otherwise it stays below.
        if (at.y() + height > free.bottom() + 1 && above >= free.top())
            at.setY(above);
    }
    popup->move(at);
    popup->show();
    // Focus goes to the list, so its key events pass through eventFilter.
    list_->setFocus();
    // Scrolling happens only after show, when the list has its size. The list goes first to the
    // top, then down by spinnerMenuOffset for the current row and item count, so the result does
    // not depend on an earlier scroll.
    if (currentRow >= 0) {
        list_->scrollToEdge(list::Edge::Top);
        list_->scrollBy(spinnerMenuOffset(currentRow, int(items_.size())));
    }
    // Repaints the field, since its border colour depends on focus, which just moved to the list.
    update();
}

// Escape, Return and Enter are claimed even as ShortcutOverride, so window shortcuts on them do
// not fire. Their actions run only on KeyPress, so a key acts once. Returning true keeps the list
// from handling the key too.
bool SpinnerField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool press = event->type() == QEvent::KeyPress;
    switch (key) {
    case Qt::Key_Escape:
        // Escape closes the menu only: claimed before the sheet's own Escape shortcut sees it.
        event->accept();
        if (press)
            closeMenu();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // Enter with no keyboard row (-1) is still swallowed but chooses nothing.
        if (press && rows_ && rows_->keyboardRow >= 0 && rows_->keyboardRow < items_.size())
            choose(items_[rows_->keyboardRow]);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (press) {
            // From no row, either arrow goes to row 0; otherwise it moves one step, clamped in
            // moveMenuRow. Row 3 with Up gives 2, and row 0 with Up stays at 0.
            const int at = rows_ ? rows_->keyboardRow : -1;
            moveMenuRow(at < 0 ? 0 : at + (key == Qt::Key_Down ? 1 : -1));
            return true;
        }
        // ShortcutOverride for the arrows is not accepted, so arrow shortcuts still apply, while
        // arrow presses themselves never reach the list.
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// Closes the menu first, then stores and repaints, and emits last so slots reading value() see the
// new item. changed is emitted even when the item equals the old value.
void SpinnerField::choose(int item)
{
    closeMenu();
    value_ = item;
    setAccessibleDescription(text_(value_));
    update();
    emit changed(item);
}

// ---------------------------------------------------------------------------------------------

SpinnerSheet::SpinnerSheet(QWidget* parent)
    : QWidget(parent)
{
}

// Must run from the subclass constructor after its fields exist. It ends in applyStyle, which
// calls the virtual refresh, and that refresh reads the fields and parts().done.
void SpinnerSheet::buildParts(
    const QString& title, const QList<std::pair<QString, SpinnerField*>>& fields, const QString& extraButton)
{
    // Parts are collected locally and stored in parts_ only when all exist, so changeEvent and
    // event, which test parts_.done, never restyle a half-built sheet.
    Parts parts;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    parts.title = new QLabel(title, this);
    parts.title->setWordWrap(true);
    column->addWidget(parts.title);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (const auto& [label, field] : fields) {
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        auto* caption = new QLabel(label, this);
        parts.captions << caption;
        box->addWidget(caption);
        box->addWidget(field);
        // The caption doubles as the field's accessible name, which field(label) later searches
        // for.
        field->setAccessibleName(label);
        // Stretch factor 1 on every box splits the row's width equally among the fields.
        row->addLayout(box, 1);
    }
    column->addLayout(row);

    parts.line = new QLabel(this);
    parts.line->setObjectName(u"spinnerLine"_s);
    column->addWidget(parts.line);
    parts.divider = new QWidget(this);
    parts.divider->setFixedHeight(1);
    parts.divider->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(parts.divider);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // An empty extraButton leaves parts.extra null, so later code must check it before use.
    if (!extraButton.isEmpty()) {
        parts.extra = new QPushButton(extraButton, this);
        buttons->addWidget(parts.extra);
    }
    // The stretch pushes cancel and done to the right, leaving the extra button alone on the left.
    buttons->addStretch(1);
    parts.cancel = new QPushButton(u"Huỷ"_s, this);
    parts.done = new QPushButton(u"Xong"_s, this);
    buttons->addWidget(parts.cancel);
    buttons->addWidget(parts.done);
    for (auto* b : {parts.extra, parts.cancel, parts.done}) {
        if (!b)
            continue;
        // Auto-default off, so a focused button does not become a dialog's default button for
        // Enter.
        b->setAutoDefault(false);
        b->setMinimumHeight(38);
        b->setCursor(Qt::PointingHandCursor);
    }
    column->addLayout(buttons);
    parts_ = parts;
    applyStyle();
}

// Reads the palette of the window now holding the sheet, styles each part from it and records its
// darkness for event(). It then calls refresh, so the line's colour comes from the same palette.
void SpinnerSheet::applyStyle()
{
    const Pal pal = Pal::of(this);
    styledDark_ = pal.dark;
    parts_.title->setFont(pickerFont(this, 17, QFont::Bold));
    parts_.title->setStyleSheet(u"color:%1;"_s.arg(css(pal.strong)));
    for (auto* caption : std::as_const(parts_.captions)) {
        caption->setFont(pickerFont(this, 12, QFont::Bold));
        caption->setStyleSheet(u"color:%1;"_s.arg(css(pal.secondary)));
    }
    parts_.line->setFont(pickerFont(this, 13.5, QFont::Medium));
    parts_.divider->setStyleSheet(u"background:%1;"_s.arg(css(pal.divider)));
    const QFont buttonFont = pickerFont(this, 14, QFont::DemiBold);
    const QString textButton = u"QPushButton{border:none;background:transparent;color:%1;padding:0 14px;"
                               u"border-radius:10px;}QPushButton:hover{background:%2;}"_s;
    if (parts_.extra) {
        parts_.extra->setFont(buttonFont);
        parts_.extra->setStyleSheet(textButton.arg(css(pal.accent), css(pal.fieldFill)));
    }
    parts_.cancel->setFont(buttonFont);
    parts_.cancel->setStyleSheet(textButton.arg(css(pal.secondary), css(pal.fieldFill)));
    // The done button's disabled look is the accent at 40% opacity; DateSpinnerSheet::refresh
    // disables the button while the model has an error.
    QColor disabled = pal.accent;
    disabled.setAlphaF(0.4);
    parts_.done->setFont(buttonFont);
    // darker(110) divides the accent's value by 1.1 for the hover shade.
    parts_.done->setStyleSheet(
        u"QPushButton{border:none;background:%1;color:white;padding:0 22px;border-radius:10px;}"
        u"QPushButton:hover{background:%2;}QPushButton:disabled{background:%3;color:rgba(255,255,255,150);}"_s.arg(
            css(pal.accent), css(pal.accent.darker(110)), css(disabled)));
    refresh();
}

// The colour is set on each call, so the line switches between danger and secondary as an error
// comes and goes.
void SpinnerSheet::setLine(const QString& text, bool error)
{
    const Pal pal = Pal::of(this);
    parts_.line->setText(text);
    parts_.line->setStyleSheet(u"color:%1;"_s.arg(css(error ? pal.danger : pal.secondary)));
}

void SpinnerSheet::changeEvent(QEvent* event)
{
    // A palette change that arrives before buildParts (done still null) is ignored.
    if (event->type() == QEvent::PaletteChange && parts_.done)
        applyStyle();
    QWidget::changeEvent(event);
}

bool SpinnerSheet::event(QEvent* event)
{
    // Built before it is placed in its window: take that window's theme once it is there.
    if ((event->type() == QEvent::Show || event->type() == QEvent::ParentChange) && parts_.done
        && Pal::of(this).dark != styledDark_)
        applyStyle();
    return QWidget::event(event);
}

// Returns the first descendant field whose accessible name equals label; buildParts set each name
// to the field's caption.
SpinnerField* SpinnerSheet::field(const QString& label) const
{
    for (auto* f : findChildren<SpinnerField*>())
        if (f->accessibleName() == label)
            return f;
    return nullptr;
}

QString SpinnerSheet::lineText() const
{
    return parts_.line->text();
}

// Matches the exact button text, such as "Xong" or the extraButton text; the first matching
// descendant wins.
QPushButton* SpinnerSheet::button(const QString& text) const
{
    for (auto* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

DateSpinnerSheet::DateSpinnerSheet(DateSpinnerOptions options, QWidget* parent)
    : SpinnerSheet(parent)
    , options_(std::move(options))
    , model_(DateSpinnerModel::from(options_.initial, options_.monthOnly, options_.firstDate))
    , currentYear_(QDate::currentDate().year())
{
    // The fields are made first and handed to buildParts, whose refresh call then fills the day
    // and year lists; both start empty.
    QList<std::pair<QString, SpinnerField*>> fields;
    const auto number = [](int v) { return QString::number(v); };
    if (!options_.monthOnly) {
        // Starts with model_.shownDay() and no items; refresh gives it 1 through daysInMonth.
        day_ = new SpinnerField(model_.shownDay(), {}, number, this);
        // Each field writes its change into the model and refreshes everything, because a new
        // month or year can change the day list, the year list and the error.
        connect(day_, &SpinnerField::changed, this, [this](int v) {
            model_.day = v;
            refresh();
        });
        fields.append({u"Ngày"_s, day_});
    }
    QList<int> months;
    for (int m = 1; m <= 12; ++m)
        months << m;
    // The month list never changes: 1 to 12, shown with the prefix.
    month_ = new SpinnerField(
        model_.month, months, [](int v) { return u"Th "_s + QString::number(v); }, this);
    connect(month_, &SpinnerField::changed, this, [this](int v) {
        model_.month = v;
        refresh();
    });
    fields.append({u"Tháng"_s, month_});
    year_ = new SpinnerField(model_.year, {}, number, this);
    connect(year_, &SpinnerField::changed, this, [this](int v) {
        model_.year = v;
        refresh();
    });
    fields.append({u"Năm"_s, year_});
    // Passing an empty text leaves out the extra button unless showToday is set.
    buildParts(options_.title, fields, options_.showToday ? u"Về hôm nay"_s : QString());

    // Guarded, because extra is null without showToday.
    if (parts().extra)
        connect(
            parts().extra, &QPushButton::clicked, this, [this] { emit submitted(firstOfMonth(QDate::currentDate())); });
    connect(parts().cancel, &QPushButton::clicked, this, [this] { emit cancelPressed(); });
    // Submits only without an error, the same condition under which refresh keeps the button
    // enabled.
    connect(parts().done, &QPushButton::clicked, this, [this] {
        if (!model_.error())
            emit submitted(model_.value());
    });
}

// Rebuilds every field from the model: the days, the fixed months and the years around
// currentYear_, each with the model's shown value. It then updates the line and the done button.
void DateSpinnerSheet::refresh()
{
    if (day_) {
        QList<int> days;
        for (int d = 1; d <= model_.daysInMonth(); ++d)
            days << d;
        day_->setItems(days, model_.shownDay());
    }
    // The items are passed back unchanged; the call only updates the shown month and its
    // description.
    month_->setItems(month_->items(), model_.month);
    // currentYear_ is read once in the constructor, so the year range stays fixed for the sheet's
    // life, even across a new year.
    year_->setItems(model_.years(currentYear_), model_.shownYear(currentYear_));
    const auto error = model_.error();
    // With an error, the line shows its text in the danger colour; otherwise it shows the model's
    // preview in the secondary colour.
    setLine(error.value_or(model_.preview()), error.has_value());
    parts().done->setEnabled(!error);
}

} // namespace tl
