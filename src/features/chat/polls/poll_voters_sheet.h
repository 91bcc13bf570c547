#pragma once

#include "src/core/models/poll.h"
#include "src/core/widgets/list/list_source.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace tl {

class ImageLoader;

namespace list {
class ListRow;
class ListView;
} // namespace list

// Who chose what: one group per option (count, share and voters, "Chưa có ai chọn" when none), or
// the anonymity notice. Read-only, on the votes it opened with; the voters are a painted list whose
// pictures come from `images` (initials without it).
class PollVotersView : public QWidget, private list::ListSource {
    Q_OBJECT
public:
    // One option's header text on the right ("2 phiếu · 67%").
    static QString groupSummary(int count, int total);

    PollVotersView(Poll poll, QList<PollVote> votes, QString userId, bool wide, QPointer<ImageLoader> images = {},
        QWidget* parent = nullptr);
    ~PollVotersView() override;

    list::ListView* view() const { return view_; }
    // The rows' texts, for tests: option headers, voter names ("Bạn" appended), empty lines.
    QStringList rowTexts() const { return texts_; }

signals:
    void closeRequested();

private:
    int rowCount() const override { return int(rows_.size()); }
    const list::ListRow& rowAt(int index) const override;

    list::ListView* view_ = nullptr;
    std::vector<std::unique_ptr<list::ListRow>> rows_;
    QStringList texts_;
};

} // namespace tl
