#pragma once

#include <QString>

namespace tl {

// Hands the host a handler for exceptions that escape an event or paint handler: each is logged
// as one line, kUiErrorPrefix followed by its text, then the stack trace, and the program goes
// on. Without a host (tests) nothing is installed.
void installUiErrorHandler();

inline constexpr const char* kUiErrorPrefix = "UI error (std::exception): ";

// What the handler does with one error.
void reportUiError(const QString& what);

// The calling thread's stack, one frame per line.
QString currentStackTrace();

} // namespace tl
