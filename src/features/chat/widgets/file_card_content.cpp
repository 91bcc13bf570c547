/*
 * Lays out and paints the file or folder card in a bubble, at most 260 by 44 logical pixels, and
 * maps points onto its body or its round button. The card stores no download state: paint and
 * actionAt each call the StateOf callback, so every repaint shows what the history currently holds
 * for the message. A folder is done once it has a saved directory, and a file once it is
 * downloaded. When done, the button shows an open-folder icon and a saved mark follows the size
 * line.
 */
#include "src/features/chat/widgets/file_card_content.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/formatters.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTime>

using namespace Qt::StringLiterals;

namespace tl {

namespace {
constexpr qreal kWidth = 260, kHeight = 44, kIcon = 32, kButton = 30;

} // namespace

// The arc's start turns once a second from the wall clock, so the ring moves only when the caller
// repaints. Qt arc angles are in sixteenths of a degree, and negative angles run clockwise. For
// example, 250 ms past the second gives a 90-degree start, and the arc spans 270 degrees.
void paintBusyRing(QPainter& p, const QRectF& box, const QColor& color)
{
    const int angle = int((QTime::currentTime().msecsSinceStartOfDay() % 1000) * 360 / 1000);
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(box.adjusted(1, 1, -1, -1), -angle * 16, 270 * 16);
}

// Fills the rect in strips 32 pixels high with antialiasing off, then restores the caller's hint.
// The last strip stops at the rect's bottom, so a rect 70 pixels high gets strips of 32, 32 and 6.
void fillInBands(QPainter& p, const QRect& rect, const QColor& color)
{
    constexpr int kBand = 32;
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = rect.top(); y <= rect.bottom(); y += kBand)
        p.fillRect(QRect(rect.left(), y, rect.width(), std::min(kBand, rect.bottom() + 1 - y)), color);
    p.setRenderHint(QPainter::Antialiasing, antialiased);
}

FileCardContent::FileCardContent(FileMetadata file, StateOf state)
    : file_(std::move(file))
    , state_(std::move(state))
{
}

bool FileCardContent::isDone(const FileMetadata& file, const FileCardState& s)
{
    return isFolderZip(file) ? s.savedDir.has_value() : s.downloaded;
}

QString FileCardContent::sizeLine(const FileMetadata& file)
{
    const QString size = Formatters::fileSize(file.fileSize);
    if (isFolderZip(file) && file.folderFileCount)
        return u"Thư mục · "_s + QString::number(*file.folderFileCount) + u" tệp · "_s + size;
    return size;
}

// Before done, the tooltip gives the download wording. A done folder adds its saved directory on a
// second line. A done file adds its containing directory, in native separators, only when the
// local path is known.
QString FileCardContent::buttonTooltip(const FileMetadata& file, const FileCardState& s)
{
    const bool folder = isFolderZip(file);
    if (!isDone(file, s))
        return folder ? u"Tải về & giải nén thành thư mục"_s : u"Tải xuống"_s;
    if (folder)
        return u"Mở thư mục đã giải nén\n"_s + s.savedDir.value_or(QString());
    QString tip = u"Mở thư mục chứa tệp"_s;
    if (s.localPath)
        tip += u"\n"_s + QDir::toNativeSeparators(QFileInfo(*s.localPath).absolutePath());
    return tip;
}

QSizeF FileCardContent::size(qreal maxWidth) const
{
    return {std::min(kWidth, maxWidth), kHeight};
}

QRectF FileCardContent::buttonRect(const QSizeF& box)
{
    return QRectF(box.width() - kButton, (box.height() - kButton) / 2, kButton, kButton);
}

void FileCardContent::paint(QPainter& p, const QRectF& box, const QColor& fg, qreal) const
{
    // Without a callback, the state is the default: not busy and not done.
    const FileCardState s = state_ ? state_() : FileCardState {};
    const bool folder = isFolderZip(file_);
    const bool done = isDone(file_, s);
    p.save();
    p.translate(box.topLeft());
    AppIcons::paint(&p, QRectF(0, (kHeight - kIcon) / 2, kIcon, kIcon), folder ? u"folder"_s : u"file-text"_s, fg);
    const qreal textLeft = kIcon + 10;
    // Leaves room for the icon, a 10-pixel gap, the button and 6 more pixels, and never goes below
    // 10.
    const qreal textW = std::max<qreal>(10, box.width() - textLeft - kButton - 6);
    const QFont nameFont = appFont(14, 600);
    p.setFont(nameFont);
    p.setPen(fg);
    const QFontMetricsF nm(nameFont);
    p.drawText(QPointF(textLeft, 4 + nm.ascent()), nm.elidedText(file_.fileName, Qt::ElideRight, textW));
    const QFont small = appFont(12);
    const QFontMetricsF sm(small);
    p.setFont(small);
    p.setPen(AppColors::withOpacity(fg, 0.7));
    QString line = sizeLine(file_);
    const qreal base = 24 + sm.ascent();
    qreal markW = 0;
    const QString mark = folder ? u"Đã lưu"_s : u"Đã tải về"_s;
    const QFont markFont = appFont(12, 600);
    // The mark needs a 6-pixel gap, the 12-pixel icon, 3 pixels, then its text. The size line is
    // elided to leave that room.
    if (done)
        markW = 6 + 12 + 3 + QFontMetricsF(markFont).horizontalAdvance(mark);
    line = sm.elidedText(line, Qt::ElideRight, std::max<qreal>(10, textW - markW));
    p.drawText(QPointF(textLeft, base), line);
    if (done) {
        // The mark starts after the elided line's actual width, not at a fixed column.
        const qreal x = textLeft + sm.horizontalAdvance(line) + 6;
        const QColor markColor = AppColors::withOpacity(fg, 0.75);
        AppIcons::paint(&p, QRectF(x, 26, 12, 12), u"check-circle"_s, markColor, AppIcons::Style::Solid);
        p.setFont(markFont);
        p.setPen(markColor);
        p.drawText(QPointF(x + 15, base), mark);
    }
    const QRectF button = buttonRect(box.size());
    // While busy, the spinner replaces the button icon; actionAt reports nothing on the button
    // then.
    if (s.busy) {
        p.setRenderHint(QPainter::Antialiasing);
        paintBusyRing(p, QRectF(button.center() - QPointF(10, 10), QSizeF(20, 20)), AppColors::withOpacity(fg, 0.7));
    } else {
        const QString icon = done ? u"folder-open"_s : folder ? u"download"_s : u"download-simple"_s;
        AppIcons::paint(
            &p, QRectF(button.center() - QPointF(9, 9), QSizeF(18, 18)), icon, AppColors::withOpacity(fg, 0.7));
    }
    p.restore();
}

// Returns 0 outside the box, and also on the button while busy; any other point in the box is
// Body.
int FileCardContent::actionAt(QPointF at, const QSizeF& box) const
{
    if (!QRectF(QPointF(0, 0), box).contains(at))
        return 0;
    if (buttonRect(box).contains(at)) {
        const FileCardState s = state_ ? state_() : FileCardState {};
        return s.busy ? 0 : Button;
    }
    return Body;
}

} // namespace tl
