#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

class QWidget;

namespace tl {

class ModalRoute;

// How long to silence a chat: a label and a duration in seconds; no duration means until the
// user turns notifications back on.
struct MuteOption {
    QString label;
    std::optional<int> durationSeconds;
    bool operator==(const MuteOption&) const = default;
};

// The five choices, in order.
const QList<MuteOption>& muteOptions();
// A label as shown: its first character upper-cased ("trong 15 phút" → "Trong 15 phút").
QString muteOptionDisplayLabel(const QString& label);

// Asks for a mute duration: a bottom sheet with a drag handle when narrow, a dialog with a green
// header when wide. The route closes with the chosen MuteOption or with nothing.
ModalRoute* openMuteDurationSheet(QWidget* context);
QCoro::Task<std::optional<MuteOption>> showMuteDurationSheet(QWidget* context);

} // namespace tl

Q_DECLARE_METATYPE(tl::MuteOption)
