#pragma once

// The painted rows of the leave list: a section header and a request.

#include "src/core/models/leave_request.h"
#include "src/core/widgets/list/list_row.h"

#include <QString>

namespace tl {

class LeaveSectionRow : public list::ListRow {
public:
    LeaveSectionRow(QString title, int count, bool collapsed);
    void paint(QPainter& p, const list::RowPaintContext& c) const override;
    QString text() const;
    bool isCollapsed() const { return collapsed_; }
    const QString& title() const { return title_; }

protected:
    QSize computeNaturalSize() const override { return {200, 40}; }
    int computeHeight(int) const override { return 40; }

private:
    QString title_;
    int count_;
    bool collapsed_;
};

class LeaveTileRow : public list::ListRow {
public:
    // `showsRequester`: the second line names the requester ("Người xin: "), else the approver.
    LeaveTileRow(const LeaveRequest& request, bool showsRequester);
    void paint(QPainter& p, const list::RowPaintContext& c) const override;
    const QString& requestId() const { return id_; }
    const QString& title() const { return title_; }
    const QString& personLine() const { return person_; }

protected:
    QSize computeNaturalSize() const override { return {280, 76}; }
    int computeHeight(int) const override { return 76; }

private:
    QString id_;
    LeaveType type_;
    Closed<LeaveStatus> status_;
    QString title_;
    QString range_;
    QString person_;
};

} // namespace tl
