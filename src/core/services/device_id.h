#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace tl {

// A random id made once per installation ("device_session_id"), so that one user's several
// computers can be told apart.
class DeviceId {
public:
    static QCoro::Task<QString> get();

    // 16 bytes from a cryptographically secure source, as 32 lower-case hex digits.
    static QString random();

    static inline const QString kPreferenceKey = QStringLiteral("device_session_id");

    // Forgets the id kept for this run (tests start a new "run").
    static void resetForTesting();
};

}  // namespace tl
