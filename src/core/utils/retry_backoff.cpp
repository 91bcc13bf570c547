/*
 * Classifies a failed backend call as worth retrying or not, and computes the randomised delay
 * that retryBackoff waits between attempts.
 */
#include "src/core/utils/retry_backoff.h"

#include "platform/supabase/errors.h"

#include <QRandomGenerator>

#include <cmath>

namespace tl {

bool isTransientFailure(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const supabase::TimeoutError&) {
        return true;
    } catch (const supabase::NetworkError&) {
        return true;
    } catch (const supabase::PostgrestError& e) {
        // A failure without the database's own error body carries the HTTP status as its code.
        bool ok = false;
        const int code = e.code().toInt(&ok);
        // Only numeric codes from 500 to 599 count, so "503" is transient while "404" and
        // non-numeric codes are not.
        return ok && code >= 500 && code <= 599;
    } catch (...) {
        return false;
    }
}

int retryDelayMs(int failedAttempt, double r, int baseDelayMs, int maxDelayMs)
{
    double base = baseDelayMs;
    // Doubling stops at the cap. For example, attempt 3 with base 1000 gives 4000; r = 0 then
    // gives 3000 and r = 0.5 gives 4000.
    for (int i = 1; i < failedAttempt && base < maxDelayMs; ++i)
        base *= 2;
    base = std::min<double>(base, maxDelayMs);
    return int(std::round(base * (0.75 + 0.5 * r)));
}

double retryRandom()
{
    return QRandomGenerator::global()->generateDouble();
}

} // namespace tl
