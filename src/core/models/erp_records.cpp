/*
 * Turns objects of the ERP service's answers into plain records, each through a JsonReader named
 * after its type. Several keys are read and the result is thrown away, such as "created_by" and
 * "email". This way a present value of the wrong type still fails the read, even though the record
 * has no field for it. Role and document type default to reader and doc when missing.
 */
#include "src/core/models/erp_records.h"

#include "src/core/models/json_reader.h"

namespace tl {

namespace {

// A time that must be text when present; parsed leniently.
std::optional<QDateTime> checkedTime(const JsonReader& r, const char* key)
{
    // Text that does not parse gives none instead of failing the read.
    if (const auto text = r.optionalText(key)) {
        // Unlike grantedAt in ErpPermission, this time is converted to local time.
        if (const auto parsed = IsoDateTime::parse(*text))
            return parsed->toLocal();
    }
    return std::nullopt;
}

} // namespace

ErpDocument ErpDocument::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "ErpDocument");
    ErpDocument d;
    d.id = r.text("id", QString());
    d.name = r.text("name", QString());
    d.docType = r.closed<DocType>("doc_type", DocType::Doc);
    d.webViewLink = r.text("web_view_link", QString());
    d.createdByEmail = r.optionalText("created_by_email");
    d.shareCount = r.integer("share_count", 0);
    // Read only so that a wrongly typed value fails the read; the value is not kept.
    r.optionalText("created_by");
    checkedTime(r, "created_at");
    return d;
}

ErpPermission ErpPermission::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "ErpPermission");
    ErpPermission p;
    p.id = r.text("id", QString());
    p.documentId = r.text("document_id", QString());
    p.employeeId = r.optionalText("employee_id");
    p.employeeName = r.optionalText("employee_name");
    p.email = r.text("email", QString());
    p.role = r.closed<DocRole>("role", DocRole::Reader);
    if (const auto text = r.optionalText("granted_at")) {
        if (const auto parsed = IsoDateTime::parse(*text))
            p.grantedAt = parsed->keepingZone();
    }
    return p;
}

PersonDocAccess PersonDocAccess::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "PersonDocAccess");
    PersonDocAccess a;
    a.permissionId = r.text("permission_id", QString());
    a.name = r.text("name", QString());
    a.docType = r.closed<DocType>("doc_type", DocType::Doc);
    a.webViewLink = r.text("web_view_link", QString());
    a.role = r.closed<DocRole>("role", DocRole::Reader);
    a.email = r.text("email", QString());
    // trueOnly gives true only for a true value, so a missing "trashed" reads as false.
    a.trashed = r.trueOnly("trashed");
    r.optionalText("document_id");
    return a;
}

GrantableDoc GrantableDoc::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "GrantableDoc");
    GrantableDoc g;
    g.id = r.text("id", QString());
    g.name = r.text("name", QString());
    g.docType = r.closed<DocType>("doc_type", DocType::Doc);
    g.hasAccess = r.trueOnly("has_access");
    return g;
}

IntegrationStatus IntegrationStatus::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "IntegrationStatus");
    IntegrationStatus s;
    s.connected = r.trueOnly("connected");
    r.optionalText("email");
    r.optionalText("lastError");
    return s;
}

ErpActor ErpActor::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "ErpActor");
    ErpActor a;
    r.optionalText("user_id");
    r.optionalText("email");
    r.optionalText("role");
    // The nested employee object gets its own reader, so its errors are labelled
    // "ErpActor.employee". Only its id is kept.
    if (const auto employee = r.objectIfAny("employee")) {
        const JsonReader e(*employee, "ErpActor.employee");
        a.employeeId = e.optionalText("id");
        e.optionalText("name");
    }
    a.canManageAll = r.trueOnly("can_manage_all");
    return a;
}

SharedDocItem SharedDocItem::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "SharedDocItem");
    SharedDocItem s;
    s.documentId = r.text("document_id", QString());
    s.name = r.text("name", QString());
    s.docType = r.closed<DocType>("doc_type", DocType::Doc);
    s.webViewLink = r.text("web_view_link", QString());
    s.role = r.closed<DocRole>("role", DocRole::Reader);
    s.sharedByEmail = r.optionalText("shared_by_email");
    r.optionalText("permission_id");
    checkedTime(r, "granted_at");
    return s;
}

PersonAccess PersonAccess::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "PersonAccess");
    PersonAccess p;
    p.key = r.text("key", QString());
    p.employeeId = r.optionalText("employee_id");
    p.name = r.text("name", QString());
    p.employeeCode = r.optionalText("employee_code");
    p.department = r.optionalText("department");
    p.workEmail = r.optionalText("work_email");
    p.personalEmail = r.optionalText("personal_email");
    p.status = r.closed("status", p.status);
    p.docCount = r.integer("doc_count", 0);
    return p;
}

ShareSummary ShareSummary::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "ShareSummary");
    ShareSummary s;
    // "granted" is preferred when the key exists, even with value 0. For {"granted":0,"shared":3}
    // the result is 0, and for {"shared":3} it is 3.
    s.granted = r.has("granted") ? r.integer("granted", 0) : r.integer("shared", 0);
    s.skippedExisting = r.integer("skippedExisting", 0);
    s.skippedNoEmail = r.integer("skippedNoEmail", 0);
    s.anyNotified = r.trueOnly("anyNotified");
    // Failure entries that are not objects are skipped without failing the read.
    for (const QJsonValue& element : r.list("failures")) {
        if (!element.isObject())
            continue;
        const QJsonObject failure = element.toObject();
        const JsonReader f(failure, "ShareSummary.failures");
        // A failure without a message gets the fixed fallback text, and one without a name gets
        // empty text.
        s.failures.append({f.text("name", QString()), f.text("message", QStringLiteral("Lỗi không rõ"))});
    }
    return s;
}

DirectoryEmployee DirectoryEmployee::fromMap(const QJsonObject& object)
{
    const JsonReader r(object, "DirectoryEmployee");
    DirectoryEmployee e;
    e.id = r.text("id", QString());
    e.employeeCode = r.text("employee_code", QString());
    e.name = r.text("name", QString());
    e.department = r.optionalText("department");
    e.departmentId = r.optionalText("department_id");
    e.hasWorkEmail = r.trueOnly("has_work_email");
    e.hasPersonalEmail = r.trueOnly("has_personal_email");
    return e;
}

} // namespace tl
