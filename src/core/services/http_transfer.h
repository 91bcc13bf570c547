#pragma once

// One HTTP exchange over Qt Network with the time limits our services set: to connect, to send
// the request body and between two pieces of the answer, each reported as a time-out.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

class QNetworkAccessManager;

namespace tl {

struct TransferTimeouts {
    int connectMs = 0; // until the connection stands (0: no limit)
    int sendMs = 0; // until the request body has gone out
    int receiveMs = 0; // longest silence while waiting for or reading the answer
};

class HttpTransferError : public std::runtime_error {
public:
    enum class Kind { Status, Timeout, Network, Write, Cancelled };
    HttpTransferError(Kind kind, const QString& message, int status = 0, QByteArray body = {});
    Kind kind() const { return kind_; }
    int status() const { return status_; } // 0 without an answer
    const QByteArray& body() const { return body_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind kind_;
    int status_;
    QByteArray body_;
};

// Lets the caller stop a running transfer from outside; the transfer then throws a Cancelled
// failure. Cancelling before the transfer starts stops it at once. Safe to use from any thread.
class TransferCancel {
public:
    void cancel()
    {
        cancelled_ = true;
        // Held while the abort runs, so the transfer cannot end and free its reply meanwhile; the
        // lock may be taken again on this thread when the abort ends the transfer at once, which
        // also clears the abort, hence the call goes through a copy.
        std::lock_guard lock(mutex_);
        if (const std::function<void()> abort = abort_)
            abort();
    }
    bool cancelled() const { return cancelled_; }
    // Set by the running transfer (and cleared when it ends; the clearing waits for a running
    // abort call).
    void setAbort(std::function<void()> abort)
    {
        std::lock_guard lock(mutex_);
        abort_ = std::move(abort);
    }

private:
    std::atomic<bool> cancelled_ = false;
    std::recursive_mutex mutex_;
    std::function<void()> abort_;
};

struct HttpTransferResult {
    int status = 0;
    QByteArray body; // empty when a sink took it
};

struct HttpTransfer {
    QByteArray method = "GET";
    QNetworkRequest request;
    QByteArray body;
    TransferTimeouts timeouts;
    std::function<void(qint64 done, qint64 total)> onUpload;
    std::function<void(qint64 done, qint64 total)> onDownload;
    // Takes the answer's body piece by piece instead of keeping it; false stops the transfer
    // with a Write failure. Called only for answers in 200…299.
    std::function<bool(const QByteArray& piece)> sink;
    // Optional, with a sink: a buffer to read the next piece into, typically one the sink has
    // finished with. Memory already in use costs little to fill, where every fresh piece of a
    // long download faults its pages in on the reading thread (about 3 ms per MiB measured).
    std::function<QByteArray()> pieceBuffer;
    std::shared_ptr<TransferCancel> cancel;
    // When set, each redirect is followed only if it returns true (otherwise a Network failure).
    std::function<bool(const QUrl& target)> allowRedirect;
};

// Throws HttpTransferError (Timeout, Network, Write, Cancelled); any HTTP status is returned for the
// caller to judge.
QCoro::Task<HttpTransferResult> runHttpTransfer(QNetworkAccessManager& manager, HttpTransfer transfer);

// The same exchange on a thread of its own, with a network manager of its own, for answers large
// enough that reading them would hold up the caller's thread. `sink`, `pieceBuffer` and
// `allowRedirect` run on that thread; `onUpload` and `onDownload` come to the application's main
// thread (from where this is called), coalesced to the newest figures. The result and failures
// are those of runHttpTransfer.
QCoro::Task<HttpTransferResult> runHttpTransferOnThread(HttpTransfer transfer);

} // namespace tl
