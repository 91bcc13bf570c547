/*
 * Gives each installation one random id. get() returns the id cached for this run, or else the one
 * stored in QSettings. When neither exists it makes a new id with random(), then stores and syncs
 * it before caching it. resetForTesting clears only the run's cache, not the stored value.
 */
#include "src/core/services/device_id.h"

#include <QSettings>

#include <sys/random.h>

#include <array>
#include <stdexcept>

namespace tl {
namespace {

QString& cachedId()
{
    static QString id;
    return id;
}

}  // namespace

QString DeviceId::random()
{
    std::array<unsigned char, 16> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may fill fewer bytes than asked, so the loop continues from `filled`. An
        // interrupted call is retried, and any other error throws instead of falling back to a
        // weaker source.
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("no secure random source");
        }
        filled += size_t(n);
    }
    // 16 bytes become 32 hex characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex());
}

QCoro::Task<QString> DeviceId::get()
{
    QString& id = cachedId();
    if (!id.isEmpty()) {
        QString copy = id;  // GCC 12 may move from what `co_return` names
        co_return copy;
    }
    QSettings settings;
    QString stored = settings.value(kPreferenceKey).toString();
    if (stored.isEmpty()) {
        stored = random();
        settings.setValue(kPreferenceKey, stored);
        settings.sync();
    }
    id = stored;
    co_return stored;
}

void DeviceId::resetForTesting()
{
    cachedId().clear();
}

}  // namespace tl
