#pragma once

// Opening an HTML attachment: a local copy in the browser, else the in-app viewer.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

#include "platform/state/providers.h"

namespace tl {

// What opening needs from the services and the router. Unset hooks count as "could not open
// that way".
struct HtmlAttachmentHooks {
    // The download service's local copy of the page: given the URL and a safe file name, the
    // file's path; throws when the download or the write fails.
    std::function<QCoro::Task<QString>(const QString& url, const QString& safeName)> saveHtmlPreview;
    // The system's URL launcher; true when it reports success.
    std::function<bool(const QUrl&)> launchUrl;
    // Pushes a location onto the navigation stack of the window that holds `context`.
    std::function<void(QWidget* context, const QString& location)> pushLocation;
};

// The hooks of a window; the application overrides this in the window's container.
inline const state::Provider<HtmlAttachmentHooks> htmlAttachmentHooksProvider {
    [](state::Ref&) { return HtmlAttachmentHooks {}; }, state::ProviderOptions {.name = "htmlAttachmentHooksProvider"}};

// Never fails. The name is reduced to a safe file name before it reaches the local copy; the
// viewer location keeps the name as sent, for display. The first form takes the hooks from the
// container of the window that holds `context`. A task's attachment passes its task id, so the
// viewer opens under that task.
QCoro::Task<> openHtmlAttachment(QPointer<QWidget> context, QString name, QString url, QString taskId = {});
QCoro::Task<> openHtmlAttachment(
    QPointer<QWidget> context, QString name, QString url, HtmlAttachmentHooks hooks, QString taskId = {});

} // namespace tl
