/*
 * Resolves a location, after an optional redirect hook, into a chain of shell steps that ends in
 * one page, and keeps a tree of navigators in step with it. A plain shell entry owns one child
 * navigator, a stateful shell owns one per branch, and each navigator shows its top entry in a
 * QStackedWidget. go() rebuilds the stacks but keeps bottom entries that still match. push()
 * stacks a new entry in the deepest open shell and returns a task that pop() or the entry's
 * removal completes. A navigation started during another one is deferred, and changed() announces
 * the current page's location.
 */
#include "platform/routing/router.h"

#include <QDebug>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace tl::routing {

namespace detail {

// One stack whose top entry is shown in host; host is a QPointer that is checked before each use,
// and branchIndex stays -1 for the root and for a plain shell's child.
struct Navigator {
    QPointer<QStackedWidget> host;
    std::vector<std::unique_ptr<Entry>> stack;
    Entry* owner = nullptr; // the shell entry this stack belongs to; null for the root
    int branchIndex = -1; // which branch of a stateful shell, when it is one
};

// One stack element: a page (node is a Route, or null for an error page), a plain shell that owns
// child, or a stateful shell that owns branches; completion is set only for entries made by push.
struct Entry {
    const RouteNode* node = nullptr; // null for the error page
    RouteState state;
    QPointer<QWidget> widget;
    Navigator* owner = nullptr;
    std::unique_ptr<Navigator> child; // shell route
    std::vector<std::unique_ptr<Navigator>> branches; // stateful shell route
    int currentBranch = 0;
    QPointer<StatefulNavigationShell> shell;
    std::shared_ptr<QPromise<std::any>> completion;

    ~Entry()
    {
        // The shell's widget goes later than its entry; it must not reach back meanwhile.
        if (shell)
            shell->entry_ = nullptr;
        // Resumes an awaiting push with an empty result when no pop result came first; destroying
        // child and branches also destroys the entries below, and each of them completes its own
        // promise.
        complete({});
    }
    // Completes at most once, because the promise is reset afterwards: pop's complete(result)
    // wins, and the destructor's later call does nothing.
    void complete(std::any result)
    {
        if (!completion)
            return;
        completion->addResult(std::move(result));
        completion->finish();
        completion.reset();
    }
    bool isLeaf() const { return !node || dynamic_cast<const Route*>(node); }
    // Where the visible path continues below this entry: the plain shell's child, the current
    // branch, or null for a page.
    Navigator* activeChild() const
    {
        if (child)
            return child.get();
        if (!branches.empty())
            return branches[size_t(currentBranch)].get();
        return nullptr;
    }
};

} // namespace detail

using detail::Entry;
using detail::Navigator;

namespace detail {
struct Step {
    const RouteNode* node;
    int branch;
};
} // namespace detail

// When error is set, the chain is empty, while state still describes the last location reached so
// the error page can show it.
struct Router::Resolved {
    using Step = detail::Step;
    RouteState state;
    std::vector<Step> chain; // shells from the outside in, then the page's route
    QString error;
};

namespace {

bool findIn(const RouteList& routes, const ParsedLocation& loc, std::vector<detail::Step>& chain, RouteState& state);

// Searches depth-first in declaration order, and the first matching Route wins; shell steps are
// pushed on trial and popped again when nothing below them matches. A stateful shell with branch 0
// [/home] and branch 1 [/chat/:groupId] turns /chat/7 into [{shell, 1}, {route, -1}] with groupId
// 7.
bool findIn(const RouteList& routes, const ParsedLocation& loc, std::vector<detail::Step>& chain, RouteState& state)
{
    for (const auto& node : routes) {
        if (const auto* r = dynamic_cast<const Route*>(node.get())) {
            if (auto params = r->pattern.match(loc.segments)) {
                chain.push_back({r, -1});
                state.pathParameters = *params;
                state.matchedPattern = r->pattern.text();
                return true;
            }
        } else if (const auto* s = dynamic_cast<const ShellRoute*>(node.get())) {
            chain.push_back({s, -1});
            if (findIn(s->routes, loc, chain, state))
                return true;
            chain.pop_back();
        } else if (const auto* ss = dynamic_cast<const StatefulShellRoute*>(node.get())) {
            for (size_t b = 0; b < ss->branches.size(); ++b) {
                chain.push_back({ss, int(b)});
                if (findIn(ss->branches[b].routes, loc, chain, state))
                    return true;
                chain.pop_back();
            }
        }
    }
    return false;
}

QWidget* defaultErrorPage(const RouteState& state)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(QStringLiteral("Không tìm thấy trang"), page);
    auto* detail = new QLabel(state.location, page);
    title->setAlignment(Qt::AlignCenter);
    detail->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(detail);
    layout->addStretch();
    return page;
}

// Only valid inside a catch block: it rethrows the exception being handled in order to read its
// message.
QString describeCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A page is reused only for the identical location text with no extra on either side, because
// std::any values cannot be compared; "/chat/7" and "/chat/7?x=1" count as different.
bool sameLeaf(const Entry& e, const RouteState& state)
{
    return e.state.location == state.location && !e.state.extra.has_value() && !state.extra.has_value();
}

} // namespace

// ---- StatefulNavigationShell ----

StatefulNavigationShell::StatefulNavigationShell(Router* router, detail::Entry* entry)
    : branchStack_(new QStackedWidget(this))
    , router_(router)
    , entry_(entry)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(branchStack_);
}

int StatefulNavigationShell::currentIndex() const
{
    return entry_ ? entry_->currentBranch : -1;
}

int StatefulNavigationShell::branchCount() const
{
    return entry_ ? int(entry_->branches.size()) : 0;
}

void StatefulNavigationShell::goBranch(int index, bool initialLocation)
{
    if (!entry_ || index < 0 || index >= branchCount())
        return;
    router_->switchBranch(entry_, index, initialLocation);
}

// ---- Router ----

Router::Router(RouterConfig config, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , root_(std::make_unique<Navigator>())
    , host_(new QStackedWidget)
{
    root_->host = host_;
    // Navigates at once, so widget() already shows the initial location or the error page.
    go(config_.initialLocation);
}

Router::~Router()
{
    root_.reset(); // closes every page, resuming whoever awaits a push
    // host_ has no parent, so the router deletes it itself; data() is null if the widget is
    // already gone, and deleting null does nothing.
    delete host_.data();
}

QWidget* Router::widget() const
{
    return host_;
}

// Follows redirects until the hook returns nothing or the same location. With /a -> /b and /b ->
// /a, seen becomes [/a, /b] and the hop back reports "redirect loop: /a -> /b -> /a"; at most
// redirectLimit hops are followed.
Router::Resolved Router::resolve(const QString& location, std::any extra) const
{
    Resolved r;
    QString loc = location;
    QStringList seen;
    for (;;) {
        const ParsedLocation parsed = parseLocation(loc);
        r.state = RouteState {};
        r.state.location = loc;
        r.state.path = parsed.path;
        r.state.queryParameters = parsed.queryParameters;
        r.state.queryItems = parsed.queryItems;
        r.state.extra = extra;
        if (!config_.redirect)
            break;
        std::optional<QString> to;
        try {
            to = config_.redirect(r.state);
        } catch (...) {
            r.error = QStringLiteral("redirect of %1 failed: %2").arg(loc, describeCurrentException());
            qWarning().noquote() << "[router]" << r.error;
            return r;
        }
        if (!to || *to == loc)
            break;
        seen << loc;
        if (seen.contains(*to) || seen.size() > config_.redirectLimit) {
            r.error = QStringLiteral("redirect loop: %1 -> %2").arg(seen.join(QStringLiteral(" -> ")), *to);
            qWarning().noquote() << "[router]" << r.error;
            return r;
        }
        loc = *to;
    }
    const ParsedLocation parsed = parseLocation(loc);
    // A location that does not start with '/' gets no route, even when its segments would match a
    // pattern.
    if (!loc.startsWith(u'/') || !findIn(config_.routes, parsed, r.chain, r.state)) {
        r.chain.clear();
        r.error = QStringLiteral("no route for %1").arg(loc);
    }
    return r;
}

// Builds the entry for chain[index] and, through fill, everything below it when it is a shell; a
// builder that returns null leaves an empty QWidget or the bare host as the entry's widget.
std::unique_ptr<Entry> Router::makeEntry(const Resolved& r, size_t index, Navigator* owner)
{
    auto e = std::make_unique<Entry>();
    e->owner = owner;
    const RouteNode* node = r.chain[index].node;
    e->node = node;
    if (const auto* page = dynamic_cast<const Route*>(node)) {
        e->state = r.state;
        QWidget* w = nullptr;
        try {
            w = page->builder ? page->builder(e->state) : nullptr;
        } catch (...) {
            // A page that cannot be built shows the error page in its place; the stacks stay sound.
            e->node = nullptr;
            e->state.error = QStringLiteral("page of %1 failed: %2").arg(r.state.location, describeCurrentException());
            qWarning().noquote() << "[router]" << e->state.error;
            w = errorPage(e->state);
        }
        e->widget = w ? w : new QWidget;
    } else if (const auto* shell = dynamic_cast<const ShellRoute*>(node)) {
        e->child = std::make_unique<Navigator>();
        e->child->owner = e.get();
        auto* childHost = new QStackedWidget;
        e->child->host = childHost;
        QWidget* w = nullptr;
        try {
            w = shell->builder ? shell->builder(*this, childHost) : nullptr;
        } catch (...) {
            // Without its wrapper the pages still show, bare.
            qWarning().noquote() << "[router] shell around" << r.state.location
                                 << "failed:" << describeCurrentException();
            childHost->setParent(nullptr);
        }
        e->widget = w ? w : childHost;
        fill(e->child.get(), r, index + 1);
    } else if (const auto* stateful = dynamic_cast<const StatefulShellRoute*>(node)) {
        auto* container = new StatefulNavigationShell(this, e.get());
        e->shell = container;
        for (size_t b = 0; b < stateful->branches.size(); ++b) {
            auto nav = std::make_unique<Navigator>();
            nav->owner = e.get();
            nav->branchIndex = int(b);
            nav->host = new QStackedWidget;
            // Hosts are added in branch order, so an index into branchStack_ equals the branch
            // index.
            container->branchStack_->addWidget(nav->host);
            e->branches.push_back(std::move(nav));
        }
        e->currentBranch = r.chain[index].branch;
        container->branchStack_->setCurrentIndex(e->currentBranch);
        QWidget* w = nullptr;
        try {
            w = stateful->builder ? stateful->builder(*this, container) : nullptr;
        } catch (...) {
            qWarning().noquote() << "[router] branch shell around" << r.state.location
                                 << "failed:" << describeCurrentException();
            container->setParent(nullptr);
        }
        e->widget = w ? w : container;
        // Only the branch the location lies in is filled; the others stay empty until switchBranch
        // fills them.
        fill(e->branches[size_t(e->currentBranch)].get(), r, index + 1);
    }
    return e;
}

// Keeps the bottom entry when it is the same node and, for a page, sameLeaf also holds; everything
// above it is dropped and its child or chosen branch is refilled. Otherwise the stack is emptied
// and one new entry is built, so after go each navigator on the path holds exactly one entry.
void Router::fill(Navigator* nav, const Resolved& r, size_t index)
{
    const auto& step = r.chain[index];
    if (!nav->stack.empty()) {
        Entry* bottom = nav->stack.front().get();
        const bool leaf = dynamic_cast<const Route*>(step.node) != nullptr;
        if (bottom->node == step.node && (!leaf || sameLeaf(*bottom, r.state))) {
            trimAbove(nav, 1);
            if (bottom->child) {
                fill(bottom->child.get(), r, index + 1);
            } else if (!bottom->branches.empty()) {
                fill(bottom->branches[size_t(step.branch)].get(), r, index + 1);
                if (bottom->currentBranch != step.branch) {
                    bottom->currentBranch = step.branch;
                    bottom->shell->branchStack_->setCurrentIndex(step.branch);
                    emit bottom->shell->currentIndexChanged(step.branch);
                }
            }
            return;
        }
    }
    trimAbove(nav, 0);
    pushEntry(nav, makeEntry(r, index, nav));
}

void Router::trimAbove(Navigator* nav, size_t keep)
{
    while (nav->stack.size() > keep)
        removeEntry(nav, nav->stack.size() - 1);
}

// The entry leaves the stack before its destructor completes any awaiting push; after that, the
// new top is shown.
void Router::removeEntry(Navigator* nav, size_t index)
{
    std::unique_ptr<Entry> e = std::move(nav->stack[index]);
    nav->stack.erase(nav->stack.begin() + qsizetype(index));
    if (QWidget* w = e->widget) {
        if (nav->host)
            nav->host->removeWidget(w);
        w->hide();
        // The page may be the one whose click led here; it goes once that handler returns.
        w->deleteLater();
    }
    e.reset();
    if (nav->host && !nav->stack.empty())
        nav->host->setCurrentWidget(nav->stack.back()->widget);
}

void Router::pushEntry(Navigator* nav, std::unique_ptr<Entry> entry)
{
    QWidget* w = entry->widget;
    nav->stack.push_back(std::move(entry));
    if (nav->host && w) {
        nav->host->addWidget(w);
        nav->host->setCurrentWidget(w);
    }
}

// Error pages always go on the root stack, outside every shell: go clears that stack first, while
// push stacks the page on top and hands over its promise.
void Router::showError(const Resolved& r, bool asPush, std::shared_ptr<QPromise<std::any>> completion)
{
    auto e = std::make_unique<Entry>();
    e->owner = root_.get();
    e->state = r.state;
    e->state.error = r.error;
    e->widget = errorPage(e->state);
    e->completion = std::move(completion);
    if (!asPush)
        trimAbove(root_.get(), 0);
    pushEntry(root_.get(), std::move(e));
}

// Falls back to the built-in page when errorBuilder is unset, returns null or throws.
QWidget* Router::errorPage(const RouteState& state) const
{
    QWidget* w = nullptr;
    try {
        w = config_.errorBuilder ? config_.errorBuilder(state) : nullptr;
    } catch (...) {
        qWarning().noquote() << "[router] error page failed:" << describeCurrentException();
    }
    return w ? w : defaultErrorPage(state);
}

// A call made during another navigation, for example from a builder or a locationChanged receiver,
// is queued until that navigation has ended.
void Router::go(const QString& location, std::any extra)
{
    if (navigating_) {
        QMetaObject::invokeMethod(
            this, [this, location, extra = std::move(extra)]() mutable { go(location, std::move(extra)); },
            Qt::QueuedConnection);
        return;
    }
    {
        Busy busy(navigating_);
        const Resolved r = resolve(location, std::move(extra));
        if (!r.error.isEmpty())
            showError(r, false, nullptr);
        else
            fill(root_.get(), r, 0);
    }
    changed();
}

// Resolves with pop's result, or with an empty std::any when the entry is removed in any other way
// or the router goes away before the push starts.
QCoro::Task<std::any> Router::push(QString location, std::any extra)
{
    // Unlike go, the coroutine does not queue itself; it waits one zero-timer turn of the event
    // loop.
    if (navigating_) {
        QPointer<Router> self(this);
        QTimer later;
        later.setSingleShot(true);
        later.start(0);
        co_await later;
        if (!self)
            co_return std::any {};
    }
    // busy is optional so it can be released before the final co_await.
    std::optional<Busy> busy(std::in_place, navigating_);
    auto promise = std::make_shared<QPromise<std::any>>();
    promise->start();
    QFuture<std::any> done = promise->future();
    const Resolved r = resolve(location, std::move(extra));
    if (!r.error.isEmpty()) {
        showError(r, true, promise);
    } else {
        // Walk down the shells the location lies in, reusing those already open.
        Navigator* nav = root_.get();
        size_t i = 0;
        // Every step but the last is a shell, and a shell already open in nav's stack is reused:
        // everything above it is dropped and, for a stateful shell, its branch is made current.
        // For example, [{shell, 1}, {/chat/7}] with that shell on branch 0 switches it to branch 1
        // and pushes the page there.
        while (i + 1 < r.chain.size()) {
            const auto& step = r.chain[i];
            auto it = std::find_if(
                nav->stack.begin(), nav->stack.end(), [&](const auto& e) { return e->node == step.node; });
            if (it == nav->stack.end())
                break;
            Entry* shellEntry = it->get();
            trimAbove(nav, size_t(it - nav->stack.begin()) + 1);
            if (shellEntry->child) {
                nav = shellEntry->child.get();
            } else {
                if (shellEntry->currentBranch != step.branch) {
                    shellEntry->currentBranch = step.branch;
                    shellEntry->shell->branchStack_->setCurrentIndex(step.branch);
                    emit shellEntry->shell->currentIndexChanged(step.branch);
                }
                nav = shellEntry->branches[size_t(step.branch)].get();
            }
            ++i;
        }
        // i is the first step that is not open yet, so a missing shell is built here together with
        // its page, and the promise goes on that outermost new entry.
        auto entry = makeEntry(r, i, nav);
        entry->completion = promise;
        pushEntry(nav, std::move(entry));
    }
    busy.reset();
    changed();
    co_return co_await done;
}

bool Router::canPop() const
{
    // True when any stack on the visible path from the root holds more than one entry.
    for (const Navigator* nav = root_.get(); nav && !nav->stack.empty(); nav = nav->stack.back()->activeChild()) {
        if (nav->stack.size() > 1)
            return true;
    }
    return false;
}

// Pops from the deepest stack on the visible path that holds more than one entry, so inner stacks
// empty before outer ones; a page whose kRefusesPopProperty is true stays where it is.
bool Router::pop(std::any result)
{
    if (navigating_) {
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)]() mutable { pop(std::move(result)); }, Qt::QueuedConnection);
        return canPop();
    }
    Navigator* target = nullptr;
    for (Navigator* nav = root_.get(); nav && !nav->stack.empty(); nav = nav->stack.back()->activeChild()) {
        if (nav->stack.size() > 1)
            target = nav;
    }
    if (!target)
        return false;
    if (const QWidget* page = target->stack.back()->widget; page && page->property(kRefusesPopProperty).toBool())
        return false;
    {
        Busy busy(navigating_);
        target->stack.back()->complete(std::move(result));
        removeEntry(target, target->stack.size() - 1);
    }
    changed();
    return true;
}

// Follows the top of each stack down through the active children; when the deepest top is a shell,
// for example one whose current branch is still empty, the result is null.
const Entry* Router::currentLeaf() const
{
    const Navigator* nav = root_.get();
    const Entry* top = nullptr;
    while (nav && !nav->stack.empty()) {
        top = nav->stack.back().get();
        nav = top->activeChild();
    }
    return top && top->isLeaf() ? top : nullptr;
}

QString Router::currentLocation() const
{
    const Entry* leaf = currentLeaf();
    return leaf ? leaf->state.location : QString();
}

RouteState Router::currentState() const
{
    const Entry* leaf = currentLeaf();
    return leaf ? leaf->state : RouteState {};
}

// Lists page locations in stack order from the root; a shell adds only its active child's stack,
// so inactive branches are left out.
QStringList Router::stackLocations() const
{
    QStringList out;
    std::function<void(const Navigator*)> walk = [&](const Navigator* nav) {
        for (const auto& e : nav->stack) {
            if (e->isLeaf())
                out << e->state.location;
            else if (const Navigator* child = e->activeChild())
                walk(child);
        }
    };
    walk(root_.get());
    return out;
}

// Walks up to the root. In each stack it trims everything above the current entry and, under a
// stateful parent, makes that branch current, then moves on to the parent entry; it stops if an
// entry is not in its owner's stack.
void Router::bringToTop(Entry* entry)
{
    for (Entry* e = entry; e;) {
        Navigator* nav = e->owner;
        auto it = std::find_if(nav->stack.begin(), nav->stack.end(), [&](const auto& p) { return p.get() == e; });
        if (it == nav->stack.end())
            return;
        trimAbove(nav, size_t(it - nav->stack.begin()) + 1);
        Entry* parent = nav->owner;
        if (parent && nav->branchIndex >= 0 && parent->currentBranch != nav->branchIndex) {
            parent->currentBranch = nav->branchIndex;
            parent->shell->branchStack_->setCurrentIndex(nav->branchIndex);
            emit parent->shell->currentIndexChanged(nav->branchIndex);
        }
        e = parent;
    }
}

// shellEntry must be a stateful shell. Takes initialLocation, or else the pattern text of the
// branch's first top-level Route, resolves it and fills the branch from the step after this shell;
// a chain that does not pass through this shell and branch only logs a warning.
void Router::initBranch(Entry* shellEntry, int index)
{
    const auto* stateful = static_cast<const StatefulShellRoute*>(shellEntry->node);
    const Branch& branch = stateful->branches[size_t(index)];
    QString location = branch.initialLocation;
    if (location.isEmpty()) {
        for (const auto& node : branch.routes) {
            if (const auto* r = dynamic_cast<const Route*>(node.get())) {
                location = r->pattern.text();
                break;
            }
        }
    }
    const Resolved r = resolve(location, {});
    for (size_t k = 0; k + 1 < r.chain.size(); ++k) {
        if (r.chain[k].node == shellEntry->node && r.chain[k].branch == index) {
            fill(shellEntry->branches[size_t(index)].get(), r, k + 1);
            return;
        }
    }
    qWarning().noquote() << "[router] branch" << index << "has no initial location inside its shell:" << location;
}

void Router::switchBranch(Entry* shellEntry, int index, bool initialLocation)
{
    if (navigating_) {
        // The deferred call holds the shell by QPointer, so it is dropped if the shell is
        // destroyed in the meantime.
        QPointer<StatefulNavigationShell> shell = shellEntry->shell;
        QMetaObject::invokeMethod(
            this,
            [shell, index, initialLocation] {
                if (shell)
                    shell->goBranch(index, initialLocation);
            },
            Qt::QueuedConnection);
        return;
    }
    std::optional<Busy> busy(std::in_place, navigating_);
    // The shell is brought to the top of every stack above it first, so the branch becomes visible
    // and not only current.
    bringToTop(shellEntry);
    if (initialLocation || shellEntry->branches[size_t(index)]->stack.empty())
        initBranch(shellEntry, index);
    if (shellEntry->currentBranch != index) {
        shellEntry->currentBranch = index;
        shellEntry->shell->branchStack_->setCurrentIndex(index);
        emit shellEntry->shell->currentIndexChanged(index);
    }
    busy.reset();
    changed();
}

// Emits only when the location differs from the last one announced; an empty string means no page
// is current.
void Router::changed()
{
    const QString now = currentLocation();
    if (now != lastLocation_) {
        lastLocation_ = now;
        // A receiver that navigates waits until every receiver has heard of this location,
        // so none is told of an older location after a newer one.
        Busy busy(navigating_);
        emit locationChanged(now);
    }
}

} // namespace tl::routing
