/*
 * Runs the engine behind ProviderContainer and Ref. Instances are built on demand through
 * ensureFresh and build, and watch records dependencies through addDependency, which keeps each
 * dependent deeper than its sources. A real change goes through markChanged into a heap ordered by
 * depth, which flush drains before notifying listeners in batches. A Ref stays usable only while
 * its element's generation_ matches, and auto-dispose instances without users are disposed on a
 * later event-loop turn. The shared counters buildDepth_, notifying_ and flushing_ decide when
 * flushing and disposal may run.
 */
#include "platform/state/provider_container.h"

#include <QDebug>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace tl::state {

namespace detail {
QString describeException(const std::exception_ptr& error)
{
    // A null pointer gives an empty string, and a non-std exception gives a fixed message.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace detail

using detail::ElementBase;

// ---- Ref ----

ElementBase* Ref::checkedElement() const
{
    // build and disposeBuild both increment generation_, so once the build that created this Ref
    // ends, the stored generation no longer matches and every call throws.
    auto e = element_.lock();
    if (!e || e->disposed_ || e->generation_ != generation_)
        throw DisposedError("Ref used after its provider's build ended");
    return e.get();
}

bool Ref::mounted() const
{
    auto e = element_.lock();
    return e && !e->disposed_ && e->generation_ == generation_;
}

ProviderContainer& Ref::container() const
{
    // Called only for its check, so an unmounted Ref throws instead of handing out the container.
    checkedElement();
    return *container_;
}

void Ref::onDispose(std::function<void()> hook)
{
    // The hooks collected here run in disposeBuild, either before the next build or on disposal.
    checkedElement()->disposeHooks_.push_back(std::move(hook));
}

void Ref::invalidateSelf()
{
    container_->invalidateElement(checkedElement());
}

// ---- container ----

ProviderContainer::ProviderContainer(QObject* parent)
    : QObject(parent)
{
}

ProviderContainer::~ProviderContainer()
{
    // Set first so releaseIfUnused queues nothing during teardown.
    destroying_ = true;
    // Dependents go before what they depend on, so dispose hooks still find their sources.
    std::vector<std::shared_ptr<ElementBase>> all;
    all.reserve(elements_.size());
    for (auto& [id, e] : elements_)
        all.push_back(e);
    // Descending depth: an instance at depth 2 is disposed before its depth 1 and depth 0 sources.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->depth_ > b->depth_; });
    for (auto& e : all)
        disposeElement(e.get());
    elements_.clear();
}

ElementBase* ProviderContainer::find(const detail::ProviderId& id)
{
    auto it = elements_.find(id);
    return it == elements_.end() ? nullptr : it->second.get();
}

ElementBase* ProviderContainer::insert(std::shared_ptr<ElementBase> element)
{
    auto* raw = element.get();
    elements_.emplace(raw->id_, std::move(element));
    return raw;
}

void ProviderContainer::ensureFresh(ElementBase* e)
{
    if (e->status_ == ElementBase::Status::Stale) {
        build(e);
        return;
    }
    // A source changed while a build or a listener was running and the rebuild is still queued:
    // the reader gets the new value, not the old one.
    if (e->status_ == ElementBase::Status::Fresh && !scheduled_.empty() && scheduled_.erase(e) > 0)
        build(e);
}

void ProviderContainer::build(ElementBase* e)
{
    // Ends the previous build (hooks, subscriptions, dependency edges) so that watch records the
    // dependencies afresh during this build.
    if (e->status_ == ElementBase::Status::Fresh)
        disposeBuild(e);
    ++e->generation_;
    e->status_ = ElementBase::Status::Building;
    // Takes sourceChanged_ and clears it, so it reflects only changes since the last build.
    e->buildForChangedSource_ = std::exchange(e->sourceChanged_, false);
    // While this is above zero, flushIfIdle does nothing, and changes made by nested builds only
    // queue work.
    ++buildDepth_;
    Ref ref(e->weak_from_this(), e->generation_, this);
    bool changed = false;
    try {
        changed = e->performBuild(ref);
    } catch (...) {
        // Builders keep their own exceptions; this only guards the engine's invariants.
        changed = true;
    }
    --buildDepth_;
    e->status_ = ElementBase::Status::Fresh;
    if (changed)
        markChanged(e);
    // Only the outermost build that is not inside a flush drains the queued rebuilds and
    // notifications.
    flushIfIdle();
    resumeDisposals();
}

void ProviderContainer::disposeBuild(ElementBase* e)
{
    ++e->generation_; // unmounts the finished build's Ref
    auto subscriptions = std::move(e->buildSubscriptions_);
    e->buildSubscriptions_.clear();
    // Each list is moved out first, so anything added while it runs belongs to the next build.
    for (auto& close : subscriptions)
        close();
    auto hooks = std::move(e->disposeHooks_);
    e->disposeHooks_.clear();
    for (auto& hook : hooks) {
        try {
            // Exceptions are swallowed so that the remaining hooks still run.
            hook();
        } catch (...) {
        }
    }
    auto deps = std::move(e->dependencies_);
    e->dependencies_.clear();
    for (auto* dep : deps) {
        dep->dependents_.erase(e);
        // Dropping this edge may leave the dependency unused, which queues it for disposal.
        releaseIfUnused(dep);
    }
    e->releaseBuild();
}

bool ProviderContainer::reaches(ElementBase* from, ElementBase* target) const
{
    if (from == target)
        return true;
    std::vector<ElementBase*> stack {from};
    std::unordered_set<ElementBase*> seen {from};
    while (!stack.empty()) {
        auto* n = stack.back();
        stack.pop_back();
        for (auto* d : n->dependencies_) {
            if (d == target)
                return true;
            // Anything shallower than the target cannot lead back to it.
            if (d->depth_ > target->depth_ && seen.insert(d).second)
                stack.push_back(d);
        }
    }
    return false;
}

void ProviderContainer::addDependency(ElementBase* dependent, ElementBase* dependency)
{
    // A dependency that is still Building is on the current build stack, so reading it would close
    // a cycle.
    if (dependency->status_ == ElementBase::Status::Building || dependency == dependent)
        throw CircularDependencyError(
            QStringLiteral("%1 depends on itself through %2").arg(dependent->name(), dependency->name()).toStdString());
    // Built before the duplicate check, so that the caller's following get() sees a current value.
    ensureFresh(dependency);
    if (std::find(dependent->dependencies_.begin(), dependent->dependencies_.end(), dependency)
        != dependent->dependencies_.end())
        return;
    if (reaches(dependency, dependent))
        throw CircularDependencyError(
            QStringLiteral("%1 depends on itself through %2").arg(dependent->name(), dependency->name()).toStdString());
    dependent->dependencies_.push_back(dependency);
    dependency->dependents_.insert(dependent);
    // Example: a dependency at depth 3 raises a depth 2 dependent to 4, and its own dependents to
    // at least 5.
    if (dependent->depth_ <= dependency->depth_)
        raiseDepth(dependent, dependency->depth_ + 1);
}

void ProviderContainer::raiseDepth(ElementBase* e, int depth)
{
    // Stops where the depth is already enough, which bounds the recursion.
    if (e->depth_ >= depth)
        return;
    e->depth_ = depth;
    for (auto* d : e->dependents_)
        raiseDepth(d, depth + 1);
}

void ProviderContainer::markChanged(ElementBase* e)
{
    // queuedForNotify_ keeps an element from entering the notify batch twice.
    if (!e->queuedForNotify_) {
        e->queuedForNotify_ = true;
        toNotify_.push_back(e);
    }
    for (auto* d : e->dependents_) {
        d->sourceChanged_ = true;
        schedule(d);
    }
}

void ProviderContainer::schedule(ElementBase* e)
{
    // scheduled_ removes duplicates. With std::greater the heap yields the shallowest entry first
    // and, at equal depth, the earliest seq, so sources rebuild before the elements that watch
    // them.
    if (!scheduled_.insert(e).second)
        return;
    heap_.push_back({e->depth_, ++seq_, e});
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
}

void ProviderContainer::flushIfIdle()
{
    if (!flushing_ && buildDepth_ == 0)
        flush();
}

void ProviderContainer::flush()
{
    flushing_ = true;
    // Alternates between draining rebuilds and notifying, because listeners may queue more of
    // both. It stops only when both are empty.
    for (;;) {
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
            Pending p = heap_.back();
            heap_.pop_back();
            ElementBase* e = p.element;
            if (!scheduled_.count(e))
                continue; // a reader rebuilt it meanwhile
            if (p.depth != e->depth_) {
                // Its depth grew since it was queued; take it again in the right place.
                heap_.push_back({e->depth_, p.seq, e});
                std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
                continue;
            }
            scheduled_.erase(e);
            if (e->disposed_)
                continue;
            if (e->hasUsers()) {
                build(e);
            } else {
                // Nobody looks: end the build now (its hooks run), build again on next use.
                if (e->status_ == ElementBase::Status::Fresh)
                    disposeBuild(e);
                e->status_ = ElementBase::Status::Stale;
                releaseIfUnused(e);
            }
        }
        if (toNotify_.empty())
            break;
        auto batch = std::move(toNotify_);
        toNotify_.clear();
        // A stable sort by depth notifies sources before their dependents and keeps the change
        // order within one depth.
        std::stable_sort(batch.begin(), batch.end(), [](auto* a, auto* b) { return a->depth_ < b->depth_; });
        for (auto* e : batch)
            e->queuedForNotify_ = false;
        // Listeners may set state, read, invalidate or run a modal dialog's event loop: what they
        // change propagates at once, as anywhere else. Instances stay in place until they are done.
        flushing_ = false;
        ++notifying_;
        for (auto* e : batch) {
            if (e->disposed_)
                continue;
            try {
                e->notifyListeners();
            } catch (const std::exception& ex) {
                // One faulty listener must not stop the others or wedge the container.
                qWarning().noquote() << "[state] listener of" << e->name() << "threw:" << ex.what();
            } catch (...) {
                qWarning().noquote() << "[state] listener of" << e->name() << "threw";
            }
        }
        --notifying_;
        flushing_ = true;
    }
    flushing_ = false;
    resumeDisposals();
}

void ProviderContainer::resumeDisposals()
{
    // Runs only after processDisposals was deferred, and reposts it once no build, flush or
    // notification is running.
    if (!disposalDeferred_ || flushing_ || buildDepth_ > 0 || notifying_ > 0)
        return;
    disposalDeferred_ = false;
    disposalQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { processDisposals(); }, Qt::QueuedConnection);
}

void ProviderContainer::invalidateElement(ElementBase* e)
{
    if (e->disposed_)
        return;
    // Scheduling is enough here. The running build's outer flush, or the next flushIfIdle, picks
    // the entry up.
    if (e->status_ == ElementBase::Status::Building) {
        // Invalidated by its own build: build it once more afterwards.
        schedule(e);
        return;
    }
    if (e->hasUsers()) {
        schedule(e);
        flushIfIdle();
        return;
    }
    if (e->status_ == ElementBase::Status::Fresh)
        disposeBuild(e);
    e->status_ = ElementBase::Status::Stale;
    releaseIfUnused(e);
}

void ProviderContainer::invalidateOrigin(const void* origin)
{
    // Weak pointers are collected first, because invalidating can build, and a build may insert
    // new instances into elements_.
    std::vector<std::weak_ptr<ElementBase>> matching;
    for (auto& [id, e] : elements_) {
        if (id.origin == origin)
            matching.push_back(e);
    }
    for (auto& w : matching) {
        if (auto e = w.lock())
            invalidateElement(e.get());
    }
}

void ProviderContainer::releaseIfUnused(ElementBase* e)
{
    // Only auto-dispose instances with no users qualify, each queued once. At most one
    // processDisposals call is posted at a time.
    if (destroying_ || e->disposed_ || !e->options_.autoDispose || e->hasUsers() || e->queuedForDisposal_)
        return;
    e->queuedForDisposal_ = true;
    disposalCandidates_.push_back(e->weak_from_this());
    if (!disposalQueued_) {
        disposalQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { processDisposals(); }, Qt::QueuedConnection);
    }
}

void ProviderContainer::processDisposals()
{
    disposalQueued_ = false;
    if (flushing_ || buildDepth_ > 0 || notifying_ > 0) {
        // A nested event loop (a modal dialog) runs inside a build or a listener, which still
        // holds its instances: dispose once it is done.
        disposalDeferred_ = true;
        return;
    }
    // Loops because disposing releases dependencies, which can queue new candidates.
    while (!disposalCandidates_.empty()) {
        auto candidates = std::move(disposalCandidates_);
        disposalCandidates_.clear();
        for (auto& w : candidates) {
            auto e = w.lock();
            if (!e)
                continue;
            e->queuedForDisposal_ = false;
            // A candidate may have gained users since it was queued, so it is checked again here.
            if (e->disposed_ || e->hasUsers())
                continue;
            disposeElement(e.get());
            // Erasing drops the container's owning pointer. The local shared_ptr keeps the
            // instance alive until this iteration ends.
            elements_.erase(e->id_);
        }
    }
}

void ProviderContainer::disposeElement(ElementBase* e)
{
    // Idempotent: the destructor and processDisposals can both reach the same instance.
    if (e->disposed_)
        return;
    if (e->status_ == ElementBase::Status::Fresh)
        disposeBuild(e);
    e->status_ = ElementBase::Status::Stale;
    e->disposed_ = true;
    e->releaseInstance();
}

} // namespace tl::state
