#pragma once

// The age of a past moment as words ("5 phút trước"), with phrases registered per locale.
// English phrases are built in; Formatters::install registers Vietnamese under "vi".

#include <QDateTime>
#include <QString>

#include <memory>

namespace tl {

// The phrases of one locale. Counts are already rounded.
class RelativeTimeMessages {
public:
    virtual ~RelativeTimeMessages() = default;
    virtual QString prefixAgo() const = 0;
    virtual QString suffixAgo() const = 0;
    virtual QString lessThanOneMinute() const = 0;
    virtual QString aboutAMinute() const = 0;
    virtual QString minutes(qint64 n) const = 0;
    virtual QString aboutAnHour() const = 0;
    virtual QString hours(qint64 n) const = 0;
    virtual QString aDay() const = 0;
    virtual QString days(qint64 n) const = 0;
    virtual QString aboutAMonth() const = 0;
    virtual QString months(qint64 n) const = 0;
    virtual QString aboutAYear() const = 0;
    virtual QString years(qint64 n) const = 0;
    virtual QString wordSeparator() const { return QStringLiteral(" "); }
};

// Registers (or replaces) the phrases of a locale. Thread-safe.
void setRelativeTimeLocale(const QString& locale, std::shared_ptr<const RelativeTimeMessages> messages);
bool hasRelativeTimeLocale(const QString& locale);

// The phrase for the time elapsed since `time`; a moment in the future counts as now. A locale
// that was never registered logs once and falls back to English.
QString relativeTime(const QDateTime& time, const QString& locale = QStringLiteral("vi"),
    const QDateTime& now = QDateTime::currentDateTime());

} // namespace tl
