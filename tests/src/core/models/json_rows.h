#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

// A row from inline JSON text; an invalid fixture is a test bug, not a case.
inline QJsonObject row(const char* json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    // Not Q_ASSERT: tests build without assertions, and an empty row would make a case meant to
    // fail for one key fail for a missing id instead.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("invalid test row: %s", json);
    return doc.object();
}

inline QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}
