#pragma once

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/text_block.h"
#include "src/features/chat/widgets/linkable_text_parser.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tl {

// Plain message text with its web links and mentions live, as a widget (bot card, topic thread,
// task comments); the history's bubbles paint the same segments themselves. Links open through
// the window's link opener (http, https, mailto only); a mention calls the handler with its name,
// except "@all". The text is parsed only when the text, the pattern, the link menu or the
// presence of a mention handler changes.
class LinkableText : public QWidget {
    Q_OBJECT
public:
    // 0xFF1A73E8 stands for the theme's link colour.
    static constexpr QRgb kDefaultMentionColor = 0xFF1A73E8;

    struct Config {
        QString text;
        std::optional<TextStyle> style; // the theme's large body text when none
        QString leading; // drawn before the text in the same style, bold (a comment's author)
        QColor mentionColor = QColor::fromRgba(kDefaultMentionColor);
        linkable::MentionPattern pattern = linkable::MentionPattern::Default;
        std::function<void(const QString& name)> onMentionTap;
        bool linkMenu = false;
    };

    explicit LinkableText(Config config, QWidget* parent = nullptr);
    ~LinkableText() override;

    void setConfig(Config config);
    const Config& config() const { return config_; }
    const QList<linkable::Segment>& segments() const { return segments_; }
    int parseCount() const { return parses_; }
    // The link or mention link under a point, for tests and the menu.
    QString linkAt(QPoint point) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void parse();
    void rebuildBlock();
    TextStyle style() const;
    QColor mentionColor() const;
    void showMenu(const QString& url, QPoint globalPos);

    Config config_;
    QList<linkable::Segment> segments_;
    std::unique_ptr<list::TextBlock> block_;
    int parses_ = 0;
};

// A text's segments as shown after `leading`, with the links of a painted block: web links open;
// a mention opens its person only when `mentionsTappable`, else it is marked but inert ("@all"
// always is).
struct LinkedText {
    QString shown;
    QList<list::TextBlock::Link> links;
};
LinkedText linkedText(const QList<linkable::Segment>& segments, bool mentionsTappable, const QString& leading = {});
// False for the link of an inert mention.
bool isLiveLink(const QString& link);

// The read-only variant of bot card bodies and topic pages: selectable, default colours, mentions
// highlighted but not tappable, the link menu on.
LinkableText* mentionText(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

} // namespace tl
