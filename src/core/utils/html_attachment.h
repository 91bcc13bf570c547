#pragma once

// The locations of an HTML attachment; opening one is HtmlAttachmentOpener's
// (src/core/widgets/html_attachment_opener.h).

#include <QString>

namespace tl {

// "/view-html?url=…&name=…" with both values encoded as URI components; a task's attachment
// opens under its task ("/tasks/<id>/view-html?…"), so going back returns to that task.
QString htmlViewerLocation(const QString& url, const QString& name, const QString& taskId = {});

// Dart-style encodeURIComponent: everything but A–Z a–z 0–9 - _ . ! ~ * ' ( ) is escaped.
QString encodeUriComponent(const QString& value);

} // namespace tl
