/*
 * Logs a UI error followed by the current stack trace. It also registers that logging with the
 * host executable, if the executable exports the handler setter, so that errors escaping event
 * dispatch reach the same log.
 */
#include "src/app/ui_error_handler.h"

#include <QDebug>
#include <QStringList>

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>

namespace tl {

namespace {

// Exported by the host executable; it catches what escapes the event dispatch.
using SetHandler = void (*)(void (*)(const char*));

void onUiError(const char* what)
{
    reportUiError(QString::fromUtf8(what));
}

} // namespace

void installUiErrorHandler()
{
    // RTLD_DEFAULT searches the global symbol scope. Without the export no handler is installed.
    if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "TeamLumeSetUiErrorHandler")))
        set(&onUiError);
}

void reportUiError(const QString& what)
{
    qDebug().noquote() << QString::fromUtf8(kUiErrorPrefix) + what;
    qDebug().noquote() << currentStackTrace();
}

QString currentStackTrace()
{
    void* frames[64];
    // At most 64 frames are captured. If the names cannot be allocated, each line shows only its
    // index.
    const int count = backtrace(frames, 64);
    char** names = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("#%1 %2").arg(i).arg(names ? QString::fromUtf8(names[i]) : QString());
    std::free(names);
    return lines.join(QLatin1Char('\n'));
}

} // namespace tl
