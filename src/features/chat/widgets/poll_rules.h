#pragma once

#include "src/core/models/poll.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What a poll shows and what its forms accept, apart from drawing. Poll times are Vietnam wall
// clock (UTC+7) whatever the machine's zone.
namespace tl::poll {

inline constexpr int kVietnamOffsetSeconds = 7 * 3600;
inline constexpr int kMaxNewOptions = 6;
inline constexpr int kMaxOptions = 12;

// The counts drawn from one vote list: every row counts in the total; a row whose index names no
// option counts in no bar.
struct Tally {
    int total = 0;
    QList<int> counts; // per option
    QSet<int> own;
    QList<QList<PollVote>> voters; // per option; empty lists for an anonymous poll
};
Tally tally(const Poll& poll, const QList<PollVote>& votes, const QString& currentUserId);

// count × 100 ÷ total rounded with halves away from zero; 0 without votes.
int sharePercent(int count, int total);
// The badge's closing time: dd/MM HH:mm in Vietnam time.
QString badgeExpiry(const QDateTime& instant);
// The form's closing time: dd/MM/yyyy lúc HH:mm in Vietnam time.
QString formExpiry(const QDateTime& instant);
// The instant as a Vietnam wall-clock time (offset +7 fixed).
QDateTime vietnamTime(const QDateTime& instant);
// Where the closing-time picker opens: Vietnam time one hour on, minutes zero (a naive date-time
// to show as it reads), and the first and last selectable days.
struct ExpiryPick {
    QDateTime initial;
    QDate firstDate;
    QDate lastDate;
};
ExpiryPick expiryPick(const QDateTime& now);
// A picked wall-clock value read as Vietnam time: that date and time in UTC minus 7 h, seconds zero.
QDateTime expiryFromPicked(const QDateTime& picked);

// The create/edit form's accepted values.
struct FormResult {
    QString question;
    QStringList options;
    bool multipleChoice = false;
    bool anonymous = false;
    bool allowAddOptions = true;
    std::optional<QDateTime> expiresAt;
    bool operator==(const FormResult&) const = default;
};
// The trimmed form, or the error line to show.
std::variant<FormResult, QString> validateForm(const QString& question, const QStringList& optionFields,
    bool multipleChoice, bool anonymous, bool allowAddOptions, std::optional<QDateTime> expiresAt);
// The summary under the switches.
QString settingsSummary(bool multipleChoice, bool anonymous, bool allowAddOptions);

// A tap on an option of the vote sheet.
QSet<int> toggled(const QSet<int>& selected, int index, bool multipleChoice);
// Whether the sheet's selection differs from what the user had.
bool changed(const QSet<int>& initial, const QSet<int>& selected);

} // namespace tl::poll
