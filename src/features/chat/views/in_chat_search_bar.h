#pragma once

#include <QWidget>

class QLineEdit;

namespace tl {

class IconButton;
class InChatSearch;
class LoadingView;
class ThemedLabel;

// The header in search mode: the field ("Tìm kiếm trong đoạn chat…", focused as it opens), the
// hit counter, the two step buttons and the close button, all drawn from the search's state.
class InChatSearchBar : public QWidget {
    Q_OBJECT
public:
    InChatSearchBar(InChatSearch* search, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    ThemedLabel* counter() const { return counter_; }
    IconButton* upButton() const { return up_; }
    IconButton* downButton() const { return down_; }
    IconButton* closeButton() const { return close_; }
    LoadingView* ring() const { return ring_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void restyle();

    InChatSearch* search_ = nullptr;
    QLineEdit* field_ = nullptr;
    LoadingView* ring_ = nullptr;
    ThemedLabel* counter_ = nullptr;
    IconButton* up_ = nullptr;
    IconButton* down_ = nullptr;
    IconButton* close_ = nullptr;
};

} // namespace tl
