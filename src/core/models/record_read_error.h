#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tl {

// A backend row (or answer object) that breaks the shape its record expects. The whole read
// fails; the caller decides what happens to the row (a failed load, a skipped realtime event).
class RecordReadError : public std::exception {
public:
    RecordReadError(QString record, QString key, QString problem);

    const QString& record() const { return record_; }
    const QString& key() const { return key_; }
    QString message() const { return QString::fromUtf8(what_); }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString record_;
    QString key_;
    QByteArray what_;
};

} // namespace tl
