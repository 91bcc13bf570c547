#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

namespace tl {

class VideoPoster;

// The video tile of a bubble, a bot card or a topic thread: the poster (black until it is
// ready), a play disc, and a bottom bar with the title and an open-in-full mark. Painted by the
// history's rows through paintVideoTile; a widget elsewhere. A tap opens the full-screen player.
void paintVideoTile(QPainter& p, const QRectF& box, const QImage& poster, const QString& title, bool fillBlack = true);

class VideoThumbnail : public QWidget {
    Q_OBJECT
public:
    // With a width the tile is exactly that wide and 9/16 of it high; without, it takes the
    // width it is given at 16:9.
    VideoThumbnail(const QString& url, const QString& title, qint64 size, std::optional<int> width = std::nullopt,
        QWidget* parent = nullptr);

    QString url() const { return url_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return !width_; }
    int heightForWidth(int width) const override { return width * 9 / 16; }

signals:
    void opened();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Overlay : public QWidget {
    public:
        Overlay(const QString& title, QWidget* parent)
            : QWidget(parent)
            , title_(title)
        {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QString title_;
    };
    Overlay* overlay_ = nullptr;
    QString url_;
    QString title_;
    qint64 size_ = 0;
    std::optional<int> width_;
    VideoPoster* poster_ = nullptr;
};

} // namespace tl
