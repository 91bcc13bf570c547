#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;
class QVariantAnimation;

namespace tl {

// Files dragged onto a region of the room: while they hover, the region shows it (the message
// area with a tinted, bordered overlay "Thả để gửi tệp"; the composer with a brand-green top
// border fading in over 150 ms); dropped, the local paths are handed on. A disabled zone (a
// read-only room's message area) refuses the drag.
class RoomDropZone : public QObject {
    Q_OBJECT
public:
    enum class Look { Overlay, TopBorder };
    RoomDropZone(QWidget* target, Look look);

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isDragOver() const { return over_; }
    QWidget* indicator() const { return indicator_; }

signals:
    void filesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOver(bool over);

    QPointer<QWidget> target_;
    QWidget* indicator_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    Look look_;
    bool enabled_ = true;
    bool over_ = false;
};

} // namespace tl
