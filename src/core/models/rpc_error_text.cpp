/*
 * Maps result codes of four groups of server calls to Vietnamese text for the user, one lookup
 * table per group. Each function builds its table once, on its first call, as a function-local
 * static, and looks the code up with QHash::value, so a code missing from the table returns that
 * function's fallback string and nothing fails. The same code can read differently per table:
 * "not_found" names the event, the roster, the swap request or the leave request depending on
 * which function is asked.
 */
#include "src/core/models/rpc_error_text.h"

#include <QHash>

namespace tl {

using namespace Qt::StringLiterals;

QString calendarErrorText(const QString& code)
{
    // Matching is exact and case-sensitive: "Bad_Range" or a code with surrounding spaces misses
    // and gets the fallback.
    static const QHash<QString, QString> messages{
        {u"title_required"_s, u"Vui lòng nhập tiêu đề."_s},
        {u"bad_range"_s, u"Thời gian kết thúc phải sau thời gian bắt đầu."_s},
        {u"bad_freq"_s, u"Kiểu lặp lại không hợp lệ."_s},
        {u"bad_interval"_s, u"Số bước lặp phải từ 1 đến 365."_s},
        {u"bad_until"_s, u"Ngày kết thúc lặp phải sau ngày bắt đầu."_s},
        {u"bad_category"_s, u"Loại việc không hợp lệ."_s},
        {u"not_found"_s, u"Không tìm thấy sự kiện."_s},
        {u"not_owner"_s, u"Chỉ người tạo mới sửa được sự kiện này."_s},
        {u"cancelled"_s, u"Sự kiện đã bị huỷ."_s},
        {u"already_cancelled"_s, u"Sự kiện đã được huỷ trước đó."_s},
        {u"not_recurring"_s, u"Sự kiện không lặp lại — hãy huỷ cả sự kiện."_s},
        {u"bad_occurrence"_s, u"Buổi này không thuộc chuỗi lặp."_s},
        {u"already_skipped"_s, u"Buổi này đã được bỏ trước đó."_s},
        {u"not_skipped"_s, u"Buổi này chưa bị bỏ nên không cần mở lại."_s},
        {u"too_many"_s, u"Chọn quá nhiều buổi một lúc — hãy làm thành vài đợt."_s},
        {u"bad_arg"_s, u"Thiếu thông tin bắt buộc."_s},
    };
    // An empty code is not a key either, so it also gives the fallback.
    return messages.value(code, u"Có lỗi xảy ra, vui lòng thử lại."_s);
}

QString dutyRosterErrorText(const QString& code)
{
    // Codes shared with the calendar table, such as "title_required" and "bad_arg", have the same
    // text in both, while "cancelled" and "not_owner" speak of a roster instead of an event.
    static const QHash<QString, QString> messages{
        {u"title_required"_s, u"Vui lòng nhập tiêu đề."_s},
        {u"assignments_required"_s, u"Cần gán ít nhất 1 người cho một thứ trong tuần."_s},
        {u"range_too_long"_s, u"Khoảng ngày huỷ tối đa 90 ngày."_s},
        {u"not_manager"_s, u"Chỉ quản lý mới thực hiện được thao tác này."_s},
        {u"not_admin"_s, u"Chỉ quản trị viên mới tạo được lịch trực."_s},
        {u"roster_exists"_s, u"Đã có một lịch trực đang hoạt động."_s},
        {u"not_found"_s, u"Không tìm thấy lịch trực."_s},
        {u"not_owner"_s, u"Chỉ người tạo mới sửa được lịch trực này."_s},
        {u"cancelled"_s, u"Lịch trực đã bị huỷ."_s},
        {u"already_cancelled"_s, u"Lịch trực đã được huỷ trước đó."_s},
        {u"not_assignee"_s, u"Bạn không phải người trực hôm nay."_s},
        {u"already_reviewed"_s, u"Buổi trực này đã được duyệt."_s},
        {u"not_missed"_s, u"Chỉ miễn phạt được buổi đã đánh dấu chưa hoàn thành."_s},
        {u"already_excused"_s, u"Buổi này đã được miễn phạt trước đó."_s},
        {u"stale_card"_s, u"Yêu cầu này không còn hiệu lực."_s},
        {u"bad_arg"_s, u"Thiếu thông tin bắt buộc."_s},
    };
    return messages.value(code, u"Có lỗi xảy ra, vui lòng thử lại."_s);
}

QString dutySwapErrorText(const QString& code)
{
    // This table has no "title_required", so dutySwapErrorText("title_required") returns the
    // generic fallback, not the calendar or roster text.
    static const QHash<QString, QString> messages{
        {u"same_user"_s, u"Không thể tự đổi ca với chính mình."_s},
        {u"not_found"_s, u"Không tìm thấy lịch trực hoặc yêu cầu đổi ca."_s},
        {u"in_past"_s, u"Ngày đã chọn đã qua, không đổi được nữa."_s},
        {u"not_same_week"_s, u"Chỉ đổi được ca trong cùng một tuần (Thứ 2 – Chủ nhật)."_s},
        {u"too_late"_s, u"Ca này đã được nhắc, không thể đổi nữa."_s},
        {u"not_your_shift"_s, u"Ngày này không phải ca của bạn."_s},
        {u"not_their_shift"_s, u"Ngày này không phải ca của người kia."_s},
        {u"not_recipient"_s, u"Bạn không phải người được nhờ đổi ca."_s},
        {u"already_decided"_s, u"Yêu cầu này đã được trả lời."_s},
        {u"stale"_s, u"Lịch trực đã thay đổi, không đổi ca được nữa."_s},
        {u"bad_arg"_s, u"Thiếu thông tin bắt buộc."_s},
    };
    return messages.value(code, u"Có lỗi xảy ra, vui lòng thử lại."_s);
}

QString leaveErrorText(const QString& code)
{
    // Unlike the other three tables this one has no "bad_arg" entry, so that code falls through to
    // the fallback.
    static const QHash<QString, QString> messages{
        {u"reason_required"_s, u"Vui lòng nhập lý do."_s},
        {u"bad_range"_s, u"Thời gian kết thúc phải sau thời gian bắt đầu."_s},
        {u"bad_type"_s, u"Loại đơn không hợp lệ."_s},
        {u"self_approver"_s, u"Không thể chọn chính mình làm người duyệt."_s},
        {u"bad_approver"_s, u"Người duyệt phải nằm trong Ban Giám Đốc."_s},
        {u"overlap"_s, u"Bạn đã có đơn trùng khoảng thời gian này."_s},
        {u"not_approver"_s, u"Bạn không phải người duyệt đơn này."_s},
        {u"not_requester"_s, u"Chỉ người tạo mới rút được đơn."_s},
        {u"decided"_s, u"Đơn đã được quyết định."_s},
        {u"cancelled"_s, u"Đơn đã bị rút."_s},
        {u"stale_card"_s, u"Thẻ đã cũ — hãy mở đơn để xem trạng thái mới nhất."_s},
        {u"already_final"_s, u"Đơn đã ở trạng thái cuối, không rút được."_s},
        {u"too_late"_s, u"Đã tới ngày nghỉ, không rút được nữa."_s},
        {u"not_found"_s, u"Không tìm thấy đơn."_s},
    };
    // The fallback here ends in "thử lại sau", while the other three functions share a fallback
    // ending in "vui lòng thử lại".
    return messages.value(code, u"Có lỗi xảy ra, thử lại sau."_s);
}

} // namespace tl
