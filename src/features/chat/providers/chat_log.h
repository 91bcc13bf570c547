#pragma once

#include <QDebug>
#include <QString>

#include <exception>

namespace tl {

// One "[chat]" debug line: what failed and why. A plain function, so coroutines can call it with
// literals (GCC 12 trips over string literals streamed inside a coroutine).
inline void chatLog(const char* what, const char* why = nullptr)
{
    QString line = QStringLiteral("[chat] ") + QString::fromUtf8(what);
    if (why)
        line += QLatin1Char(' ') + QString::fromUtf8(why);
    qDebug().noquote() << line;
}

} // namespace tl
