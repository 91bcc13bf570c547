#pragma once

#include <QWidget>

namespace tl {

namespace state {
class ProviderContainer;
}
struct AppUpdateInfo;
struct PackageInfo;

// Whether `release` is the installed one: the same name as the installed version, or a name the
// installed version continues with "." (1.1.0 and 1.1 match 1.1.0.2). An empty name never matches.
bool matchesInstalled(const AppUpdateInfo& release, const PackageInfo& package);

// "/whats-new": the release history of the update manifest, newest first, the installed release
// marked "Đang dùng" and the newest "Mới nhất".
class WhatsNewPage : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewPage(state::ProviderContainer& container, QWidget* parent = nullptr);

    // What the page shows now (for tests and screenshots).
    enum class View { Loading, History, Empty, Error };
    View view() const { return view_; }
    bool hasAppBar() const;

private:
    void refresh();
    void showView(View view, QWidget* content);

    state::ProviderContainer& container_;
    QWidget* appBar_ = nullptr;
    QWidget* content_ = nullptr;
    View view_ = View::Loading;
};

} // namespace tl
