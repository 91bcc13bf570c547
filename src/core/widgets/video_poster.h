#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "platform/state/providers.h"

class QVariantAnimation;

namespace tl {

// Where posters come from: the window's video poster cache (a platform service) implements this
// and is given to the window through videoPosterSourceProvider. `peek` answers from memory only;
// `get` loads, sharing loads in flight, and gives nothing for an empty URL or a failed capture.
class VideoPosterSource {
public:
    virtual ~VideoPosterSource() = default;
    virtual std::optional<QByteArray> peek(const QString& url) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> get(QString url) = 0;
};

// The window's poster source; none until the poster cache overrides it.
inline const state::Provider<std::shared_ptr<VideoPosterSource>> videoPosterSourceProvider {
    [](state::Ref&) { return std::shared_ptr<VideoPosterSource> {}; },
    state::ProviderOptions {.name = "videoPosterSourceProvider"}};

enum class BoxFit { Cover, Contain };

// A still frame of a video over a placeholder: a poster already in memory shows in the first
// frame; one that arrives later fades in over 200 ms. Changing the URL drops the old poster at
// once; a late result for an old URL is ignored.
class VideoPoster : public QWidget {
    Q_OBJECT
public:
    VideoPoster(const QString& url, BoxFit fit, QWidget* placeholder, std::optional<int> cacheWidth = std::nullopt,
        QWidget* parent = nullptr);

    void setUrl(const QString& url);
    QString url() const { return url_; }
    bool hasPoster() const { return !image_.isNull(); }
    qreal posterOpacity() const { return opacity_; }
    QWidget* placeholder() const { return placeholder_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Layer;
    void load();
    void show(const QByteArray& bytes, bool fade);

    QString url_;
    BoxFit fit_;
    std::optional<int> cacheWidth_;
    QWidget* placeholder_ = nullptr;
    QWidget* layer_ = nullptr;
    QImage image_;
    qreal opacity_ = 1;
    QVariantAnimation* fade_ = nullptr;
    // Built before it was placed in a window, so the source is still to be asked.
    bool sourceUnknown_ = false;
};

} // namespace tl
