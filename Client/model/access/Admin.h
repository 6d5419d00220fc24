#pragma once

#include "Client/base/EventJournalWriter.h"
#include "Client/base/TracerIntf.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace osys {
struct ClassInfo;
class Object;
} // namespace osys

// The administration module: who is logged in, and the rights checks that windows, tools and
// requests consult before they offer an action. One per process, published by Create. It is also the
// event journal's writer.
class TdmAdmin : public TCustomEventJournalWriter {
public:
    // Access kinds of HasRight.
    enum TAccessKind { akView = 1, akCreate = 2, akDelete = 3, akChange = 4, akExecute = 5 };

    // Makes the process's module (replacing an earlier one) and publishes it.
    static TdmAdmin& Create(ICustomTracerPtr tracer = {});
    // The published module; none before Create.
    static TdmAdmin* Instance();
    // The module the rights checks ask: the published one, or, before any is published, a module of
    // no source, which grants every right as a published one without a source does.
    static const TdmAdmin& Rights();

    // Takes the login name of the process owner; the name stays empty when the system cannot tell.
    // Always succeeds.
    bool Login();
    // Holds nothing of a session: the user name stays.
    void Logout() {}
    const QString& UserName() const { return userName_; }

    // The one rights decision. Without a rights source every user holds every right, whatever the id
    // (also -1) and access kind; with one, the source answers. Callers go through here so that a real
    // check has one place to live.
    bool HasRight(int rightId, int accessKind) const;

    // Where HasRight takes its answer from; an empty source grants everything. Answers the source
    // that was installed before, so that a caller can put it back.
    using TRightsSource = std::function<bool(int rightId, int accessKind)>;
    TRightsSource SetRightsSource(TRightsSource source);

    // HasRight of the id of a row of the rights table (0 to 57) with access kind create, delete,
    // change or execute. A row outside the table raises ERightsRowError naming it.
    bool CanCreate(int row) const;
    bool CanDelete(int row) const;
    bool CanChange(int row) const;
    bool CanExecute(int row) const;
    // HasRight of the right of a business class (create) or of an object's class (delete, change).
    bool CanCreateObjectOfClass(const osys::ClassInfo* cls) const;
    bool CanDeleteObject(const osys::Object* object) const;
    bool CanChangeObject(const osys::Object* object) const;

    // The journal's records are taken and kept nowhere: this system stores no event journal.
    void WriteEvent(const TEventRecord& record) override {}
    void BeginWriteEvents() override {}
    void EndWriteEvents() override {}

private:
    explicit TdmAdmin(ICustomTracerPtr tracer) : tracer_(std::move(tracer)) {}

    bool RowRight(int row, int accessKind) const;

    ICustomTracerPtr tracer_;
    QString userName_;
    TRightsSource source_;
};

// A row of the rights table: the right's id, the id of its section (0 at the top), the access kinds it
// can grant as bits (kind k is bit k; 0x40 marks a section), its caption and description (UTF-8).
struct TActionRec {
    std::int32_t id;
    std::int32_t parentId;
    std::uint32_t access;
    const char* caption;
    const char* description;
};

// The rights table. The row index is part of the interface: callers name a right by its row.
constexpr int kRightsRowCount = 58;
extern const std::array<TActionRec, kRightsRowCount> RightsTable;

// A row index outside the rights table.
class ERightsRowError : public std::out_of_range {
public:
    explicit ERightsRowError(int row);
    int row() const { return row_; }

private:
    int row_;
};

// The row of the table, checked: a row outside 0 to 57 raises ERightsRowError.
const TActionRec& RightsRow(int row);

// The right id of a business class (the first row that the class is or descends from); -1 for a
// class without one and for none.
int GetRightsElementID(const osys::ClassInfo* cls);
int GetObjectRightsElementID(const osys::Object* object);
// The row of the rights table that guards the property values of a class; -1 for none.
int GetPropertiesRightsElementIDByClass(const osys::ClassInfo* cls);
// The same row for the object's class; -1 for none.
int GetPropertiesRightsElementID(const osys::Object* object);
