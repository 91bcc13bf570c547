#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/state/providers.h"

namespace tl {

namespace state {
class ProviderContainer;
}

// The root component of the main window. From the authentication state it shows the splash
// while the outcome is pending, the sign-in page without a session, and the routed app with one;
// each change between the three replaces the whole page with all its history.
class CorvaneApp : public QWidget {
    Q_OBJECT
public:
    enum class Shown { None, Splash, Login, Routed };
    Q_ENUM(Shown)

    explicit CorvaneApp(state::ProviderContainer& container, QWidget* parent = nullptr);
    ~CorvaneApp() override;

    Shown shown() const { return shown_; }
    QWidget* page() const { return page_; }

    // Builds the routed app of a signed-in user; see routedAppBuilderProvider.
    using RoutedAppBuilder = std::function<QWidget*(state::ProviderContainer& container, QWidget* parent)>;

signals:
    void shownChanged(Shown shown);

protected:
    bool event(QEvent* event) override;

private:
    void showPage(Shown which);
    void applyTextScale();

    state::ProviderContainer& container_;
    Shown shown_ = Shown::None;
    QPointer<QWidget> page_;
    double textScale_ = 1.0;
};

// The routed app of a signed-in user: the route table overrides this in the main window's
// container; without it a plain signed-in page stands in.
inline const state::Provider<CorvaneApp::RoutedAppBuilder> routedAppBuilderProvider {
    [](state::Ref&) { return CorvaneApp::RoutedAppBuilder {}; },
    state::ProviderOptions {.name = "routedAppBuilderProvider"}};

} // namespace tl
