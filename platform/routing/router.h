#pragma once

#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QStackedWidget>
#include <QWidget>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/routing/route_match.h"

namespace tl::routing {

class Router;
class StatefulNavigationShell;

using PageBuilder = std::function<QWidget*(const RouteState&)>;
// Wraps the pages of a shell: must place `child` (the shell's own page stack) in what it returns.
using ShellBuilder = std::function<QWidget*(Router&, QWidget* child)>;
// Wraps the branch container: must place `shell` in what it returns.
using StatefulShellBuilder = std::function<QWidget*(Router&, StatefulNavigationShell* shell)>;
// A location to go to instead, or nothing.
using Redirect = std::function<std::optional<QString>(const RouteState&)>;

class RouteNode {
public:
    virtual ~RouteNode() = default;
};
using RouteNodePtr = std::shared_ptr<const RouteNode>;
using RouteList = std::vector<RouteNodePtr>;

// A page at a path pattern.
class Route final : public RouteNode {
public:
    Route(const QString& pattern, PageBuilder builder)
        : pattern(pattern)
        , builder(std::move(builder))
    {
    }
    RoutePattern pattern;
    PageBuilder builder;
};

// Routes shown inside a wrapper that has its own page stack.
class ShellRoute final : public RouteNode {
public:
    ShellRoute(ShellBuilder builder, RouteList routes)
        : builder(std::move(builder))
        , routes(std::move(routes))
    {
    }
    ShellBuilder builder;
    RouteList routes;
};

struct Branch {
    RouteList routes;
    QString initialLocation; // defaults to the first route's pattern
};

// Branches side by side, each keeping its own page stack; one shows at a time.
class StatefulShellRoute final : public RouteNode {
public:
    StatefulShellRoute(StatefulShellBuilder builder, std::vector<Branch> branches)
        : builder(std::move(builder))
        , branches(std::move(branches))
    {
    }
    StatefulShellBuilder builder;
    std::vector<Branch> branches;
};

inline RouteNodePtr route(const QString& pattern, PageBuilder builder)
{
    return std::make_shared<Route>(pattern, std::move(builder));
}
inline RouteNodePtr shellRoute(ShellBuilder builder, RouteList routes)
{
    return std::make_shared<ShellRoute>(std::move(builder), std::move(routes));
}
inline RouteNodePtr statefulShellRoute(StatefulShellBuilder builder, std::vector<Branch> branches)
{
    return std::make_shared<StatefulShellRoute>(std::move(builder), std::move(branches));
}

struct RouterConfig {
    RouteList routes; // tried depth-first in order; the first whole match wins
    QString initialLocation = QStringLiteral("/");
    Redirect redirect;
    int redirectLimit = 5;
    // The page for a location no route matches, or a redirect loop (RouteState::error says which).
    PageBuilder errorBuilder;
};

namespace detail {
struct Entry;
struct Navigator;
} // namespace detail

// The branch container handed to a stateful shell's builder.
class StatefulNavigationShell : public QWidget {
    Q_OBJECT
public:
    int currentIndex() const;
    int branchCount() const;
    // Shows branch `index` with the stack it had; with `initialLocation` (or when it was never
    // shown) it starts again at its first page. Pages pushed over the shell are closed.
    void goBranch(int index, bool initialLocation = false);

signals:
    void currentIndexChanged(int index);

private:
    friend class Router;
    friend struct detail::Entry;
    StatefulNavigationShell(Router* router, detail::Entry* entry);
    QStackedWidget* branchStack_;
    Router* router_;
    detail::Entry* entry_;
};

// A page whose widget holds this property as true refuses `pop` (the urgent alert: only its own
// button closes it, after clearing the property).
inline constexpr char kRefusesPopProperty[] = "tlRefusesPop";

// A declarative router over Qt widgets: a route table of path patterns, page stacks that go,
// push and pop (push hands back what the page popped with), shells with their own stacks.
class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(RouterConfig config, QObject* parent = nullptr);
    ~Router() override;

    // The widget that shows the whole routed application; the caller places it in a window.
    QWidget* widget() const;

    // Replaces the page stacks with the pages of `location`.
    void go(const QString& location, std::any extra = {});
    // Opens `location` over the current page; resumes with what its page is popped with
    // (empty when it is closed any other way).
    QCoro::Task<std::any> push(QString location, std::any extra = {});
    // Closes the topmost page of the innermost stack that has more than one.
    bool pop(std::any result = {});
    bool canPop() const;

    QString currentLocation() const;
    RouteState currentState() const;

    // The current page stack, bottom first, as locations (innermost stacks included).
    QStringList stackLocations() const;

signals:
    void locationChanged(const QString& location);

private:
    friend class StatefulNavigationShell;
    struct Resolved;
    Resolved resolve(const QString& location, std::any extra) const;
    void showError(const Resolved& r, bool asPush, std::shared_ptr<QPromise<std::any>> completion);
    QWidget* errorPage(const RouteState& state) const;
    std::unique_ptr<detail::Entry> makeEntry(const Resolved& r, size_t index, detail::Navigator* owner);
    void fill(detail::Navigator* nav, const Resolved& r, size_t index);
    void trimAbove(detail::Navigator* nav, size_t keep);
    void removeEntry(detail::Navigator* nav, size_t index);
    void pushEntry(detail::Navigator* nav, std::unique_ptr<detail::Entry> entry);
    void switchBranch(detail::Entry* shellEntry, int index, bool initialLocation);
    void bringToTop(detail::Entry* entry);
    void initBranch(detail::Entry* shellEntry, int index);
    detail::Navigator* branchNavigator(detail::Entry* shellEntry, int index) const;
    const detail::Entry* currentLeaf() const;
    void changed();

    // Set while stacks are being changed; a page that navigates from its constructor waits.
    int navigating_ = 0;
    struct Busy {
        explicit Busy(int& n)
            : n_(n)
        {
            ++n_;
        }
        ~Busy() { --n_; }
        int& n_;
    };

    RouterConfig config_;
    std::unique_ptr<detail::Navigator> root_;
    QPointer<QStackedWidget> host_;
    QString lastLocation_;
};

} // namespace tl::routing
