/*
 * Runs one HTTP exchange on Qt Network with a phase watchdog, cancellation, redirect checks and
 * optional streaming of the answer into a sink, either on the caller's thread or on a thread of
 * its own. runHttpTransfer sends the request and wires the reply's signals to a single-shot timer
 * and the transfer's callbacks. It then awaits the reply's end and turns the recorded flags into
 * one HttpTransferError or a result. runHttpTransferOnThread wraps the progress callbacks in
 * ProgressRelay objects so their figures reach the main thread coalesced, starts a QThread that
 * runs transferOnThisThread with its own network manager, and awaits the QFuture that thread's
 * promise fulfils.
 */
#include "src/core/services/http_transfer.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <mutex>

namespace tl {
namespace {

// Disconnects first, so no handler capturing the coroutine's locals by reference runs during the
// abort; then aborts a running reply and leaves its deletion to the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (!reply)
            return;
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};

// Progress figures from a transfer's own thread to the main thread: the newest pair wins, and at
// most one delivery waits in the main thread's queue.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay> {
public:
    explicit ProgressRelay(std::function<void(qint64, qint64)> deliver)
        : deliver_(std::move(deliver))
    {
    }
    // On the transfer's thread.
    void post(qint64 done, qint64 total)
    {
        {
            // While a delivery is already queued, new figures only overwrite the pending pair and
            // queue nothing more; e.g. posts of (10,100), (20,100) and (30,100) before the main
            // thread runs give one delivery of (30,100).
            std::lock_guard lock(mutex_);
            done_ = done;
            total_ = total;
            if (waiting_)
                return;
            waiting_ = true;
        }
        // The queued call holds the relay only weakly, so once its owner has dropped it the
        // delivery does nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = weak_from_this()] {
                if (const std::shared_ptr<ProgressRelay> relay = weak.lock())
                    relay->deliver();
            },
            Qt::QueuedConnection);
    }

private:
    void deliver()
    {
        qint64 done = 0;
        qint64 total = 0;
        {
            // waiting_ is cleared under the lock before the callback runs, so a post arriving
            // during the callback queues a fresh delivery instead of being lost.
            std::lock_guard lock(mutex_);
            done = done_;
            total = total_;
            waiting_ = false;
        }
        // Called outside the lock, so a slow callback never blocks post on the transfer's thread.
        deliver_(done, total);
    }

    std::function<void(qint64, qint64)> deliver_;
    std::mutex mutex_;
    qint64 done_ = 0;
    qint64 total_ = 0;
    bool waiting_ = false;
};

// Hands a callback's calls over through a relay the caller's frame owns: once the caller is gone,
// late figures are dropped.
std::function<void(qint64, qint64)> relayed(
    std::function<void(qint64, qint64)>& callback, std::shared_ptr<ProgressRelay>& keep)
{
    // Without a callback no relay is made and the transfer gets an empty handler.
    if (!callback)
        return {};
    // The relay takes over the callback; `keep` is the only strong reference and the returned
    // function holds it weakly.
    keep = std::make_shared<ProgressRelay>(std::move(callback));
    return [weak = std::weak_ptr(keep)](qint64 done, qint64 total) {
        if (const std::shared_ptr<ProgressRelay> relay = weak.lock())
            relay->post(done, total);
    };
}

using TransferPromise = QPromise<HttpTransferResult>;

// Runs on the transfer's thread and ends it when done.
QCoro::Task<> transferOnThisThread(HttpTransfer transfer, std::shared_ptr<TransferPromise> promise)
{
    {
        // The manager lives in this block on the transfer's thread, so it is destroyed there
        // before the promise finishes and the thread quits.
        QNetworkAccessManager manager;
        try {
            // Any failure, HttpTransferError or otherwise, is stored in the promise, so the
            // awaiting side rethrows it.
            promise->addResult(co_await runHttpTransfer(manager, std::move(transfer)));
        } catch (...) {
            promise->setException(std::current_exception());
        }
    }
    promise->finish();
    // Ending the event loop emits finished, which deletes both the thread and its context object.
    QThread::currentThread()->quit();
}

} // namespace

HttpTransferError::HttpTransferError(Kind kind, const QString& message, int status, QByteArray body)
    : std::runtime_error(message.toStdString())
    , kind_(kind)
    , status_(status)
    , body_(std::move(body))
{
}

QCoro::Task<HttpTransferResult> runHttpTransfer(QNetworkAccessManager& manager, HttpTransfer transfer)
{
    // A transfer cancelled before it starts sends nothing.
    if (transfer.cancel && transfer.cancel->cancelled())
        throw HttpTransferError(HttpTransferError::Kind::Cancelled, QStringLiteral("cancelled"));
    QNetworkRequest request = transfer.request;
    // With an allowRedirect check, Qt follows a redirect only after redirectAllowed is emitted in
    // the redirected handler below; without one, Qt follows only redirects that keep or raise the
    // protocol's safety.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        transfer.allowRedirect ? QNetworkRequest::UserVerifiedRedirectPolicy
                               : QNetworkRequest::NoLessSafeRedirectPolicy);
    // An empty GET, HEAD or DELETE goes out without a body argument; any other method passes its
    // body even when that body is empty.
    const bool bodyless = transfer.body.isEmpty()
        && (transfer.method == "GET" || transfer.method == "HEAD" || transfer.method == "DELETE");
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(bodyless
            ? manager.sendCustomRequest(request, transfer.method)
            : manager.sendCustomRequest(request, transfer.method, transfer.body));
    // Plain pointer for the handlers; `reply` keeps ownership until the coroutine frame ends.
    QNetworkReply* r = reply.get();

    // One watchdog walks through the phases: connecting, sending, then receiving (restarted by
    // every piece of the answer).
    enum class Phase { Connecting, Sending, Receiving };
    Phase phase = Phase::Connecting;
    bool timedOut = false;
    bool writeFailed = false;
    // One timer serves every phase; on expiry it marks timedOut and aborts, and the end of the
    // exchange reports the phase that ran out.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // A limit of 0 or less stops the watchdog, so that phase runs without a limit.
    auto arm = [&](int ms) {
        if (ms > 0)
            watchdog.start(ms);
        else
            watchdog.stop();
    };
    // With r as the connection's context, the handler cannot fire once the reply is gone.
    QObject::connect(&watchdog, &QTimer::timeout, r, [&timedOut, r] {
        timedOut = true;
        r->abort();
    });
    // Phases only move forward: a signal for the current or an earlier phase is ignored, except
    // Receiving again, which restarts the silence limit. E.g. uploadProgress after requestSent
    // leaves the phase at Receiving and the timer untouched.
    auto enter = [&](Phase next) {
        if (phase == Phase::Receiving && next == Phase::Receiving) {
            arm(transfer.timeouts.receiveMs);
            return;
        }
        if (next <= phase)
            return;
        phase = next;
        arm(next == Phase::Sending ? transfer.timeouts.sendMs : transfer.timeouts.receiveMs);
    };
    // The connect limit runs from the moment the request has been handed to the manager.
    arm(transfer.timeouts.connectMs);
    bool redirectRefused = false;
    if (transfer.allowRedirect) {
        // A refused target sets the flag and aborts; the end of the exchange reports a Network
        // failure instead of the abort's error.
        QObject::connect(r, &QNetworkReply::redirected, r, [&, r](const QUrl& target) {
            if (transfer.allowRedirect(target)) {
                emit r->redirectAllowed();
                return;
            }
            redirectRefused = true;
            r->abort();
        });
    }
    // Holds the cancel handle only while the reply lives.
    struct CancelLink {
        std::shared_ptr<TransferCancel> cancel;
        // cancelLink is declared after reply, so it is destroyed first: the abort is cleared,
        // waiting for any running cancel, before the reply is released.
        ~CancelLink()
        {
            if (cancel)
                cancel->setAbort(nullptr);
        }
    } cancelLink {transfer.cancel};
    if (transfer.cancel)
        // From the reply's thread at once, from another one through its event loop.
        transfer.cancel->setAbort([r] { QMetaObject::invokeMethod(r, [r] { r->abort(); }); });
    // Sending begins only with the first byte out; a report of 0 sent keeps the connect limit
    // running.
    QObject::connect(r, &QNetworkReply::uploadProgress, r, [&, r](qint64 sent, qint64 total) {
        if (sent > 0)
            enter(Phase::Sending);
        if (transfer.onUpload)
            transfer.onUpload(sent, total);
        Q_UNUSED(r);
    });
    // Either the full request going out or the first headers arriving starts the receive limit.
    QObject::connect(r, &QNetworkReply::requestSent, r, [&] { enter(Phase::Receiving); });
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] { enter(Phase::Receiving); });
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [&](qint64 done, qint64 total) {
        enter(Phase::Receiving);
        if (transfer.onDownload)
            transfer.onDownload(done, total);
    });
    if (transfer.sink) {
        // The network thread stops reading once this much waits: a large answer never piles up
        // in memory, and each piece handed to the sink stays small.
        r->setReadBufferSize(1 << 20);
        QObject::connect(r, &QNetworkReply::readyRead, r, [&, r] {
            // Non-2xx answers stay in the reply and end up in result.body; after a sink failure
            // further pieces are ignored.
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status >= 300 || writeFailed)
                return;
            QByteArray piece;
            // The supplied buffer is sized to what is available, then shrunk to what read
            // returned, or to 0 if read returned -1.
            if (transfer.pieceBuffer) {
                piece = transfer.pieceBuffer();
                piece.resize(r->bytesAvailable());
                piece.resize(qMax(qint64(0), r->read(piece.data(), piece.size())));
            } else {
                piece = r->readAll();
            }
            // A false from the sink aborts the reply, and writeFailed turns the end into a Write
            // failure.
            if (!transfer.sink(piece)) {
                writeFailed = true;
                r->abort();
            }
        });
    }

    if (!r->isFinished())
        co_await qCoro(r).waitForFinished();
    watchdog.stop();

    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked in this order, so a cancel wins over the abort it caused, and a refused redirect, a
    // sink failure or a time-out each report their own cause rather than the abort's network
    // error.
    if (transfer.cancel && transfer.cancel->cancelled())
        throw HttpTransferError(HttpTransferError::Kind::Cancelled, QStringLiteral("cancelled"), status);
    if (redirectRefused)
        throw HttpTransferError(HttpTransferError::Kind::Network, QStringLiteral("redirect refused"), status);
    if (writeFailed)
        throw HttpTransferError(HttpTransferError::Kind::Write, QStringLiteral("could not write the download"), status);
    if (timedOut) {
        const char* what = phase == Phase::Connecting ? "connecting"
            : phase == Phase::Sending                 ? "sending"
                                                      : "receiving";
        throw HttpTransferError(
            HttpTransferError::Kind::Timeout, QStringLiteral("time-out while %1").arg(QLatin1String(what)), status);
    }
    // A server that refuses a request on its head may close before the body has gone out: its
    // status is the answer, not the broken connection.
    const bool refusedEarly = status >= 400;
    // Status 0 means no answer. Qt's network-level error codes lie below ContentAccessDenied: with
    // a status under 400 they fail the transfer. E.g. a 200 cut off by RemoteHostClosedError
    // throws, while a 404 with ContentNotFoundError is returned as a result.
    if (status == 0
        || (!refusedEarly && r->error() != QNetworkReply::NoError && r->error() < QNetworkReply::ContentAccessDenied))
        throw HttpTransferError(HttpTransferError::Kind::Network, r->errorString(), status);
    HttpTransferResult result;
    result.status = status;
    // Whatever readyRead left unread, or the whole body when there is no sink.
    const QByteArray rest = r->readAll();
    // With a sink, a 2xx remainder goes to the sink and the body stays empty; any other status
    // keeps its body, e.g. an error page, for the caller to judge.
    if (transfer.sink && status >= 200 && status < 300) {
        if (!rest.isEmpty() && !transfer.sink(rest))
            throw HttpTransferError(
                HttpTransferError::Kind::Write, QStringLiteral("could not write the download"), status);
    } else {
        result.body = rest;
    }
    co_return result;
}

QCoro::Task<HttpTransferResult> runHttpTransferOnThread(HttpTransfer transfer)
{
    // Checked here as well, so a cancelled transfer starts no thread.
    if (transfer.cancel && transfer.cancel->cancelled())
        throw HttpTransferError(HttpTransferError::Kind::Cancelled, QStringLiteral("cancelled"));
    std::shared_ptr<ProgressRelay> uploadRelay;
    std::shared_ptr<ProgressRelay> downloadRelay;
    // The relays live in this coroutine's frame; once the awaiting task is dropped, later progress
    // figures are dropped with them.
    transfer.onUpload = relayed(transfer.onUpload, uploadRelay);
    transfer.onDownload = relayed(transfer.onDownload, downloadRelay);

    auto promise = std::make_shared<TransferPromise>();
    QFuture<HttpTransferResult> future = promise->future();
    // Started before the thread runs, so the future reports running until finish().
    promise->start();
    // The thread ends itself when the transfer is over, also when this caller has gone.
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("http-transfer"));
    // The context lives on the new thread, so calls queued to it run on that thread's event loop.
    auto* context = new QObject;
    context->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, context, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The lambda also holds the promise, which therefore outlives this coroutine if the caller
    // goes away.
    auto start = [transfer = std::move(transfer), promise]() mutable {
        transferOnThisThread(std::move(transfer), promise);
    };
    // Queued before the thread starts; it runs as soon as that thread's event loop is up.
    QMetaObject::invokeMethod(context, std::move(start), Qt::QueuedConnection);
    thread->start();
    // Awaiting the future rethrows any exception the transfer's thread stored with setException.
    HttpTransferResult result = co_await future;
    co_return result;
}

} // namespace tl
