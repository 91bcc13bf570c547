/*
 * Turns the autostart entry on or off for this executable, switches it on once on the first run,
 * and repoints an entry whose program file is gone; writes go through the entry and failures are
 * only logged.
 */
#include "src/core/services/autostart_service.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

namespace tl {

namespace {

void log(const QString& line)
{
    qDebug().noquote() << line;
}

} // namespace

AutostartService::AutostartService(os::AutostartEntry entry, QString exePath)
    : entry_(std::move(entry))
    , exePath_(std::move(exePath))
{
}

bool AutostartService::isEnabled() const
{
    return entry_.readCommand().has_value();
}

bool AutostartService::setEnabled(bool enabled)
{
    const bool ok = enabled ? entry_.writeCommand(os::startCommandFor(exePath_)) : entry_.remove();
    if (!ok)
        log(QStringLiteral("AutostartService: ghi registry hụt (enabled=%1)").arg(enabled ? "true" : "false"));
    // The result reflects what the entry holds afterwards, not whether the write succeeded.
    return isEnabled();
}

void AutostartService::applyDefaultOnFirstRun(QSettings& settings)
{
    const QString key = QStringLiteral("autostart_default_applied");
    if (settings.value(key).toBool())
        return;
    // The flag is written and synced before enabling, so a failed enable is not retried on later
    // runs.
    settings.setValue(key, true);
    settings.sync();
    const bool result = setEnabled(true);
    log(QStringLiteral("AutostartService: lần đầu chạy → tự bật khởi động cùng Windows (kết quả: %1).")
            .arg(result ? "true" : "false"));
}

void AutostartService::ensureUpToDate()
{
    const std::optional<QString> command = entry_.readCommand();
    if (!command)
        return;
    const std::optional<QString> exe = os::exeFromCommand(*command);
    // An unreadable command, an empty path or one that is already ours needs nothing.
    if (!exe || exe->isEmpty() || *exe == exePath_)
        return;
    // An entry pointing to another program that still exists is kept.
    if (QFileInfo::exists(*exe))
        return;
    log(QStringLiteral("AutostartService: mục khởi động trỏ vào \"%1\" không còn — cập nhật.").arg(*exe));
    if (!entry_.writeCommand(os::startCommandFor(exePath_)))
        log(QStringLiteral("AutostartService: kiểm tra đường dẫn lỗi (bỏ qua): không ghi được mục"));
}

} // namespace tl
