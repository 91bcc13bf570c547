#pragma once

#include <QWidget>

namespace tl {

class IconButton;
class ThemedLabel;

// The coloured header band of the app's confirmation, mute and picker surfaces: an icon in a
// light circle, a title and an optional subtitle in white on the brand green, and optionally a
// close button. At the top of a modal surface it rounds its top corners with the surface.
class BrandHeader : public QWidget {
    Q_OBJECT
public:
    struct Look {
        qreal badge = 44; // circle diameter (white at 20 %)
        qreal iconSize = 24;
        qreal titleSize = 18;
        int titleWeight = 700;
        qreal subtitleSize = 12;
        int subtitleWeight = 400;
        qreal subtitleOpacity = 0.7;
    };
    BrandHeader(const QString& icon, const QString& title, const QString& subtitle, const Look& look,
        QWidget* parent = nullptr);

    // Adds the close button (tooltip "Đóng"); it emits closeRequested.
    void addCloseButton();
    IconButton* closeButton() const { return close_; }
    QString title() const;
    void setTitle(const QString& title);

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    Look look_;
    QWidget* badge_ = nullptr;
    ThemedLabel* title_ = nullptr;
    IconButton* close_ = nullptr;
};

} // namespace tl
