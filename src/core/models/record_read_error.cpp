/*
 * Builds the what() text once as UTF-8: the record name, the quoted key when there is one, then
 * the problem.
 */
#include "src/core/models/record_read_error.h"

namespace tl {

RecordReadError::RecordReadError(QString record, QString key, QString problem)
    : record_(std::move(record))
    , key_(std::move(key))
{
    QString text = record_;
    if (!key_.isEmpty())
        text += QStringLiteral(": \"%1\"").arg(key_);
    text += QLatin1Char(' ') + problem;
    what_ = text.toUtf8();
}

} // namespace tl
