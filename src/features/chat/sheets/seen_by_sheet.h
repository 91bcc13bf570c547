#pragma once

#include <QDateTime>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "src/core/models/message.h"
#include "src/features/chat/providers/read_state.h"

namespace tl {

class ModalRoute;
class SheetList;
class ThemedLabel;
namespace state {
class ProviderContainer;
}

// Who of a room's other members has and has not read one message, live while open.
class SeenBySheet : public QWidget {
    Q_OBJECT
public:
    SeenBySheet(state::ProviderContainer& container, const QString& groupId, const QDateTime& createdAt,
        int maxListHeight, QWidget* parent = nullptr);

    SheetList* list() const { return list_; }
    // The rows' names and subtitles, for tests.
    QStringList shownLines() const;
    // Shows these read states (the provider's value; public for the benchmark).
    void showMembers(const QList<MemberRead>& members);

private:
    QDateTime createdAt_;
    SheetList* list_ = nullptr;
};

// Opens the sheet over `context`'s window (a dialog when wide).
ModalRoute* openSeenBySheet(QWidget* context, const QString& groupId, const Message& message);
QCoro::Task<> showSeenBySheet(QWidget* context, QString groupId, Message message);

} // namespace tl
