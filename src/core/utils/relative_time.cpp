/*
 * Formats how long ago a moment was, in the phrases of a registered locale. A registry guarded by
 * one mutex maps locale names to shared RelativeTimeMessages objects. relativeTime copies the
 * entry it needs while holding the lock, then picks a phrase from the elapsed time by fixed
 * thresholds. The counts it passes to the phrase functions are rounded half away from zero. When
 * the locale is missing it falls back to the built-in English phrases, logging each missing locale
 * once per process.
 */
#include "src/core/utils/relative_time.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <cmath>

namespace tl {
namespace {

class EnglishMessages final : public RelativeTimeMessages {
public:
    // An empty prefix is dropped when relativeTime joins the parts, so English output has no
    // leading separator.
    QString prefixAgo() const override { return {}; }
    QString suffixAgo() const override { return QStringLiteral("ago"); }
    QString lessThanOneMinute() const override { return QStringLiteral("a moment"); }
    QString aboutAMinute() const override { return QStringLiteral("a minute"); }
    QString minutes(qint64 n) const override { return QStringLiteral("%1 minutes").arg(n); }
    QString aboutAnHour() const override { return QStringLiteral("about an hour"); }
    QString hours(qint64 n) const override { return QStringLiteral("%1 hours").arg(n); }
    QString aDay() const override { return QStringLiteral("a day"); }
    QString days(qint64 n) const override { return QStringLiteral("%1 days").arg(n); }
    QString aboutAMonth() const override { return QStringLiteral("about a month"); }
    QString months(qint64 n) const override { return QStringLiteral("%1 months").arg(n); }
    QString aboutAYear() const override { return QStringLiteral("about a year"); }
    QString years(qint64 n) const override { return QStringLiteral("%1 years").arg(n); }
};

// The mutex guards both containers; every access to them below takes it first.
struct Registry {
    QMutex mutex;
    QHash<QString, std::shared_ptr<const RelativeTimeMessages>> locales;
    // Locales already logged as missing. Entries are never removed, so each unknown locale logs at
    // most once per process.
    QSet<QString> reportedMissing;
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::shared_ptr<const RelativeTimeMessages> english()
{
    // One shared instance serves as the fallback for every call.
    static const auto en = std::make_shared<EnglishMessages>();
    return en;
}

qint64 roundHalfAway(double v)
{
    // std::round rounds halves away from zero, so 2.5 gives 3.
    return qint64(std::round(v));
}

} // namespace

void setRelativeTimeLocale(const QString& locale, std::shared_ptr<const RelativeTimeMessages> messages)
{
    QMutexLocker lock(&registry().mutex);
    // insert replaces any earlier entry. Callers that already hold the old pointer keep it alive
    // through their own copy.
    registry().locales.insert(locale, std::move(messages));
}

bool hasRelativeTimeLocale(const QString& locale)
{
    QMutexLocker lock(&registry().mutex);
    return registry().locales.contains(locale);
}

QString relativeTime(const QDateTime& time, const QString& locale, const QDateTime& now)
{
    std::shared_ptr<const RelativeTimeMessages> m;
    {
        QMutexLocker lock(&registry().mutex);
        // Copying the shared_ptr under the lock lets the phrases be used after the lock is
        // released, even if the locale is replaced meanwhile.
        m = registry().locales.value(locale);
        // "en" is never logged, because English is the fallback itself; a registered "en" takes
        // precedence over the built-in phrases.
        if (!m && locale != u"en") {
            if (!registry().reportedMissing.contains(locale)) {
                registry().reportedMissing.insert(locale);
                qDebug().noquote()
                    << QStringLiteral("[relative_time] Locale [%1] could not be found. Using [en] instead").arg(locale);
            }
        }
    }
    if (!m)
        m = english();

    qint64 elapsedMs = time.msecsTo(now);
    // A time in the future is clamped to zero elapsed time, so it reads as "a moment".
    if (elapsedMs < 0)
        elapsedMs = 0;
    const double s = double(elapsedMs) / 1000.0;
    const double min = s / 60.0;
    const double h = min / 60.0;
    const double d = h / 24.0;
    const double y = d / 365.0;

    QString phrase;
    // Each counted branch starts where the previous "about" branch ends, so every count is at
    // least 2. For example, 100 s is 1.67 min, which rounds to "2 minutes".
    if (s < 45)
        phrase = m->lessThanOneMinute();
    else if (s < 90)
        phrase = m->aboutAMinute();
    else if (min < 45)
        phrase = m->minutes(roundHalfAway(min));
    else if (min < 90)
        phrase = m->aboutAnHour();
    else if (h < 24)
        phrase = m->hours(roundHalfAway(h));
    else if (h < 48)
        phrase = m->aDay();
    else if (d < 30)
        phrase = m->days(roundHalfAway(d));
    else if (d < 60)
        phrase = m->aboutAMonth();
    else if (d < 365)
        phrase = m->months(roundHalfAway(d / 30.0));
    else if (y < 2)
        phrase = m->aboutAYear();
    else
        phrase = m->years(roundHalfAway(y));

    QStringList parts;
    // For English, "", "5 minutes" and "ago" become "5 minutes ago"; the empty prefix is skipped,
    // so no doubled separator appears.
    for (const QString& part : {m->prefixAgo(), phrase, m->suffixAgo()}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(m->wordSeparator());
}

} // namespace tl
