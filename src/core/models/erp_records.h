/*
 * Declares the records that ERP answers are read into, plus three closed word sets: document type,
 * document role and employment status. Each set keeps unknown words through Closed, so a new value
 * from the service reads as Unknown but keeps its text. Every record except DirectoryDepartment
 * has a fromMap reader, and these are the only ways the records are filled from JSON.
 */
#pragma once

#include "src/core/models/closed.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tl {

// Objects of the ERP service's JSON answers. Forgiving readers: missing keys never fail, ids
// default to the empty text, "true only when true" flags never fail; only a present value of
// the wrong type fails the read.

enum class DocType { Doc, Sheet, Unknown };

// Word order must match the enumerator order: Doc is index 0 and Sheet is 1, with Unknown right
// after them, as Closed::fromText checks at compile time.
template <> struct ClosedWords<DocType> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("doc"), QLatin1StringView("sheet")};
};

// What a person may do with a shared document.
enum class DocRole { Reader, Commenter, Writer, Unknown };

// Reader, Commenter and Writer map to indexes 0 to 2, so reordering either the enum or the words
// changes what each word means.
template <> struct ClosedWords<DocRole> {
    static constexpr QLatin1StringView words[]
        = {QLatin1StringView("reader"), QLatin1StringView("commenter"), QLatin1StringView("writer")};
};

enum class EmploymentStatus { Active, Former, Unknown };

// "active" and "former" map to Active and Former, and any other word reads as Unknown.
template <> struct ClosedWords<EmploymentStatus> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("active"), QLatin1StringView("former")};
};

struct ErpDocument {
    QString id;
    QString name;
    // Doc is also what the reader uses when "doc_type" is missing.
    Closed<DocType> docType = DocType::Doc;
    QString webViewLink;
    std::optional<QString> createdByEmail;
    // Read from "share_count", and 0 when missing.
    qint64 shareCount = 0;

    static ErpDocument fromMap(const QJsonObject& object);
};

struct ErpPermission {
    QString id;
    QString documentId;
    std::optional<QString> employeeId;
    std::optional<QString> employeeName;
    QString email;
    // Reader is used when "role" is missing.
    Closed<DocRole> role = DocRole::Reader;
    // Stays empty when "granted_at" is missing or is text that does not parse.
    std::optional<QDateTime> grantedAt; // in the zone it was written in

    static ErpPermission fromMap(const QJsonObject& object);
};

struct PersonDocAccess {
    QString permissionId;
    QString name;
    Closed<DocType> docType = DocType::Doc;
    QString webViewLink;
    Closed<DocRole> role = DocRole::Reader;
    QString email;
    // True only when the service sent true.
    bool trashed = false;

    static PersonDocAccess fromMap(const QJsonObject& object);
};

struct GrantableDoc {
    QString id;
    QString name;
    Closed<DocType> docType = DocType::Doc;
    // True only when the service sent true.
    bool hasAccess = false;

    static GrantableDoc fromMap(const QJsonObject& object);
};

struct IntegrationStatus {
    bool connected = false;

    static IntegrationStatus fromMap(const QJsonObject& object);
};

struct ErpActor {
    // The id of the nested "employee" object, when there is one.
    std::optional<QString> employeeId;
    bool canManageAll = false;

    static ErpActor fromMap(const QJsonObject& object);
};

struct SharedDocItem {
    QString documentId;
    QString name;
    Closed<DocType> docType = DocType::Doc;
    QString webViewLink;
    Closed<DocRole> role = DocRole::Reader;
    std::optional<QString> sharedByEmail;

    static SharedDocItem fromMap(const QJsonObject& object);
};

struct PersonAccess {
    QString key;
    std::optional<QString> employeeId;
    QString name;
    std::optional<QString> employeeCode;
    std::optional<QString> department;
    std::optional<QString> workEmail;
    std::optional<QString> personalEmail;
    // A missing status reads as Active.
    Closed<EmploymentStatus> status = EmploymentStatus::Active;
    qint64 docCount = 0;

    static PersonAccess fromMap(const QJsonObject& object);
    // Only the exact word "former" counts, so Unknown statuses are not former.
    bool isFormer() const { return status == EmploymentStatus::Former; }
};

struct ShareFailure {
    QString name;
    QString message;
};

struct ShareSummary {
    // Taken from "granted", or from "shared" when "granted" is absent.
    qint64 granted = 0;
    qint64 skippedExisting = 0;
    qint64 skippedNoEmail = 0;
    bool anyNotified = false;
    // One entry per object in "failures", in the order the service sent them.
    QList<ShareFailure> failures;

    static ShareSummary fromMap(const QJsonObject& object);
};

struct DirectoryEmployee {
    QString id;
    QString employeeCode;
    QString name;
    std::optional<QString> department;
    std::optional<QString> departmentId;
    bool hasWorkEmail = false;
    bool hasPersonalEmail = false;

    static DirectoryEmployee fromMap(const QJsonObject& object);
};

// No JSON reader is declared for this record in this file.
struct DirectoryDepartment {
    QString id;
    QString name;
};

} // namespace tl
