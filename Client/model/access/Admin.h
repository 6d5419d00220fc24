#pragma once

#include "Client/core/EventJournalWriter.h"
#include "Client/core/TracerIntf.h"

#include <QString>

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

    // Takes the login name of the process owner; the name stays empty when the system cannot tell.
    // Always succeeds.
    bool Login();
    // Holds nothing of a session: the user name stays.
    void Logout() {}
    const QString& UserName() const { return userName_; }

    // The one rights decision: every user holds every right, whatever the id (also -1) and access
    // kind. Callers go through here so that a real check has one place to live.
    bool HasRight(int rightId, int accessKind) const;

    // The journal's records are taken and kept nowhere: this system stores no event journal.
    void WriteEvent(const TEventRecord& record) override {}
    void BeginWriteEvents() override {}
    void EndWriteEvents() override {}

private:
    explicit TdmAdmin(ICustomTracerPtr tracer) : tracer_(std::move(tracer)) {}

    ICustomTracerPtr tracer_;
    QString userName_;
};

// The right id of a business class (the first row that the class is or descends from); -1 for a
// class without one and for none.
int GetRightsElementID(const osys::ClassInfo* cls);
int GetObjectRightsElementID(const osys::Object* object);
// The row of the rights table that guards the property values of a class; -1 for none.
int GetPropertiesRightsElementIDByClass(const osys::ClassInfo* cls);
// The same row for the object's class; -1 for none.
int GetPropertiesRightsElementID(const osys::Object* object);
