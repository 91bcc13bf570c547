#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QStackedWidget;

namespace tl {
namespace state {
class ProviderContainer;
}
struct ChatMediaBundle;
class MediaCardList;
class MediaGrid;

namespace chat_media {
// Columns of the media grid: the width over 160, kept within 3…10.
int gridColumns(int width);
// The icon of a file row, by its MIME type as stored (the first rule that matches).
QString fileIcon(const QString& mimeType);
// A link row's title: the URL's host when it has one, else the whole text.
QString linkTitle(const QString& url);
} // namespace chat_media

// "/chat-media/:groupId": a chat's pictures and videos (a painted grid of tiles), files and
// links, as fetched when the page opened. A picture opens the media window on the chat's media
// at it; videos, files and links go to the desktop's own applications (web addresses only).
class ChatMediaPage : public QWidget {
    Q_OBJECT
public:
    ChatMediaPage(state::ProviderContainer& container, QString groupId, int tab, QWidget* parent = nullptr);
    ~ChatMediaPage() override;

    const QString& groupId() const { return groupId_; }
    int currentTab() const;
    void setTab(int tab);
    MediaGrid* grid() const { return grid_; }
    MediaCardList* files() const { return files_; }
    MediaCardList* links() const { return links_; }
    QAbstractButton* tabButton(int tab) const { return tabs_[tab]; }

private:
    void showBundle(const ChatMediaBundle& bundle);
    void openMedia(int row);
    void openUrl(const QString& url);

    state::ProviderContainer& container_;
    QString groupId_;
    QStackedWidget* body_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    MediaGrid* grid_ = nullptr;
    MediaCardList* files_ = nullptr;
    MediaCardList* links_ = nullptr;
    QAbstractButton* tabs_[3] {};
    class Rows;
    std::unique_ptr<Rows> rows_;
};

} // namespace tl
