/*
 * Builds a row with a 14 px icon tinted in the theme's muted colour and the text upper-cased in a
 * bold label font. A trailing stretch keeps both to the left.
 */
#include "src/features/tasks/widgets/task_field_label.h"

#include <QHBoxLayout>
#include <QLabel>

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"

namespace tl {

QWidget* taskFieldLabel(const QString& icon, const QString& text, QWidget* parent)
{
    const AppTheme& t = AppTheme::of(parent);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("fieldLabel"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* mark = new QLabel(box);
    mark->setPixmap(AppIcons::icon(icon, t.mutedText).pixmap(14, 14));
    row->addWidget(mark);
    auto* label = new QLabel(box);
    label->setObjectName(QStringLiteral("fieldLabelText"));
    // Plain-text format shows any markup-like characters in the text literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text.toUpper());
    QFont f = t.text.labelMedium.font();
    f.setWeight(QFont::Bold);
    label->setFont(f);
    row->addWidget(label);
    row->addStretch(1);
    return box;
}

} // namespace tl
