#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QVariantAnimation;

namespace tl {

namespace state {
class ProviderContainer;
}
struct DesktopUpdateState;
class ThemedLabel;

// The update card over the routed pages: placed in the routed app's banner layer, it shows the
// layer (masked to the card, so the page keeps every other click) while the update state is not
// hidden. Watching desktopUpdateProvider from here starts the update checks.
class DesktopUpdateBanner : public QWidget {
    Q_OBJECT
public:
    DesktopUpdateBanner(state::ProviderContainer& container, QWidget* layer);

    QWidget* card() const { return card_; }
    QString titleText() const;
    QString subtitleText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const DesktopUpdateState& state);
    void rebuildActions(const DesktopUpdateState& state);
    void place();

    state::ProviderContainer& container_;
    QPointer<QWidget> layer_;
    QWidget* card_ = nullptr;
    QLabel* icon_ = nullptr;
    ThemedLabel* title_ = nullptr;
    ThemedLabel* subtitle_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* actions_ = nullptr;
    QHBoxLayout* actionsLayout_ = nullptr;
    QVariantAnimation* entrance_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    int phase_ = -1;
    qreal slide_ = 0;
    QRgb iconAccent_ = 0; // the accent the icon and border were last painted in
    qreal iconRatio_ = 0;
};

} // namespace tl
