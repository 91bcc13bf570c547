#include "src/features/chat/media_viewers/full_window_route.h"

#include "src/core/theme/app_icons.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

// The route sizes a dialog by its content's hint, within the window: asking for more than any
// window gives all of it.
class FullWindowFrame : public QWidget {
public:
    explicit FullWindowFrame(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    QSize sizeHint() const override { return {100000, 100000}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return false; }
};

} // namespace

ModalRoute* openFullWindowRoute(QWidget* context, const ModalBuilder& builder, const QColor& background)
{
    ModalRoute::Options options;
    options.form = ModalRoute::Form::Dialog;
    options.backgroundColor = background;
    options.maxWidth = 100000;
    options.maxHeight = 100000;
    options.expandWidth = true;
    options.inset = {0, 0};
    options.radius = 0;
    options.barrierDismissible = true; // Escape; the surface covers the scrim
    return ModalRoute::open(
        context, [builder](ModalRoute* route) -> QWidget* { return new FullWindowFrame(builder(route)); }, options);
}

QToolButton* overlayIconButton(QWidget* parent, const QString& icon, const QString& tip, bool filled)
{
    auto* b = new QToolButton(parent);
    b->setIcon(AppIcons::icon(icon, Qt::white));
    b->setIconSize(QSize(filled ? 20 : 22, filled ? 20 : 22));
    b->setToolTip(tip);
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    const QString rest = filled ? u"rgba(255,255,255,0.14)"_s : u"transparent"_s;
    const QString hover = filled ? u"rgba(255,255,255,0.24)"_s : u"rgba(255,255,255,0.16)"_s;
    b->setStyleSheet(u"QToolButton{background:%1;border:none;border-radius:20px;}"
                     "QToolButton:hover{background:%2;}"
                     "QToolButton:disabled{background:%1;}"_s.arg(rest, hover));
    return b;
}

QHBoxLayout* pagerRow(
    QWidget* parent, QWidget* centre, QHash<QString, QAbstractButton*>& buttons, const std::function<void(int)>& step)
{
    auto* row = new QHBoxLayout;
    QToolButton* previous = overlayIconButton(parent, u"caret-left"_s, u"Ảnh trước"_s, true);
    QToolButton* next = overlayIconButton(parent, u"caret-right"_s, u"Ảnh sau"_s, true);
    buttons.insert(u"previous"_s, previous);
    buttons.insert(u"next"_s, next);
    QObject::connect(previous, &QToolButton::clicked, parent, [step] { step(-1); });
    QObject::connect(next, &QToolButton::clicked, parent, [step] { step(1); });
    row->addWidget(previous);
    row->addWidget(centre, 1);
    row->addWidget(next);
    return row;
}

} // namespace tl
