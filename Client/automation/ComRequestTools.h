#pragma once

#include "Client/automation/ComRequestEvaluator.h"
#include "platform/trelmo/Trelmo.h"

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace osys {
class Object;
class ObjectList;
namespace ocl {
class Variables;
} // namespace ocl
} // namespace osys
class TAbsTreeLeaf;
class TCompositePart;
class TExternalProp;
class TMaterial;
class TMeasurementEntity;
class TMeasurementUnit;
class TPropValue;
class TSortament;
class TSortamentEx;
class TSortamentMaterial;

// The reply format of catalogue objects that CAD clients read: one business object written as a
// reply object of the request/response library, steered by the Options bits (UTrelmo.h):
//   1 optGetProperties       "Properties", one "PropCode" entry per property value
//   2 optGetSizes            "DefSize" entries under a sortament instance's "TypoSize"
//   4 optGetParentObject     parents (tree parent, classification group) as child objects
//   8 optLegacyObjectAsRoot  a classification leaf is not replaced by its prototype (ReplyRoot)
//  16 optExcludeInherited    property values of other objects left out
//  32 optGetTypoSizes        "DefSizes" and "TypoSizes" of a sortament
//  64 optAbility             in "TypoSizes" only typo sizes that carry values
// 512 optComposites          "composites" of a material
// A negative Options writes only the header and, with bit 1, the properties.
// Lists read for a reply are fetched per list in one pass, not object by object.

// Writes x (nothing for none): into target when given (class id, object id, marked caption), else as
// a new object of objects. leaf: the catalogue tree leaf x was found under (may be none);
// propertyFilter: definition codes to write (empty: all).
void WriteObject(osys::Object* x, const automation::Ptr<trelmo::IBOObjectCollection>& objects,
                 const automation::Ptr<trelmo::IBOObject>& target, TAbsTreeLeaf* leaf,
                 const QStringList& propertyFilter, int options);
// A classification leaf's prototype unless optLegacyObjectAsRoot (or it has none); otherwise x.
osys::Object* ReplyRoot(osys::Object* x, int options);
// For a sortament-material pair under a material leaf its sortament, under a sortament leaf its
// material; otherwise x. The properties are written for this object.
osys::Object* PairElement(osys::Object* x, osys::Object* leaf);

// The parts WriteObject writes, for topics that write a part alone.
void WriteNameDescription(osys::Object* x, const automation::Ptr<trelmo::IBOObject>& object);
void WriteProperties(osys::Object* y, const automation::Ptr<trelmo::IBOObject>& object, int options,
                     const QStringList& propertyFilter);
void WritePropValueEntry(TPropValue* value, osys::Object* y,
                         const automation::Ptr<trelmo::IBOAttributeCollection>& entries);
void WriteExternalPropEntry(TExternalProp* prop, osys::Object* leaf,
                            const automation::Ptr<trelmo::IBOAttributeCollection>& entries);
// "Value", "MinValue", "MaxValue" by the value's format type, numbers in basic units.
void WritePropValue(TPropValue* value, const automation::Ptr<trelmo::IBOAttribute>& entry);
// "MUnitID" and "MUnitDesignation" of the entity's basic unit; empty texts when they cannot be read.
void WriteEntityUnit(TMeasurementEntity* entity, const automation::Ptr<trelmo::IBOAttribute>& entry);
void WriteUnit(TMeasurementUnit* unit, const automation::Ptr<trelmo::IBOAttribute>& entry);
void WriteKindAttributes(osys::Object* x, const automation::Ptr<trelmo::IBOObject>& object, int options);
void WriteTypoSize(TSortamentEx* instance, const automation::Ptr<trelmo::IBOObject>& object, int options);
void WriteDesignation(TSortamentEx* instance, const automation::Ptr<trelmo::IBOObject>& object);
void WriteComposites(TMaterial* material, const automation::Ptr<trelmo::IBOObject>& object);
void WriteCompositePart(TCompositePart* part, const QString& name,
                        const automation::Ptr<trelmo::IBOAttribute>& entry);
void WriteRelatedObjects(osys::Object* x, const automation::Ptr<trelmo::IBOObjectCollection>& children,
                         int options, const QStringList& propertyFilter);
// The reply's "ValueType" of an outside property type: 0 gives 1, 1 gives 5, 2 gives 4, 3 gives 6,
// any other 0.
int ExternalValueType(int propType);

// ---- What the topics that write or open dialogs share ------------------------------------------------

class TComRequestEvaluator;
class TUndoManager;
class QWidget;

// A request refused before it did anything: the evaluator answers with the code and the message.
class EComRequestRefused : public std::runtime_error {
public:
    EComRequestRefused(int code, const QString& message)
        : std::runtime_error(message.toStdString()), Code(code), Message(message) {}
    int Code;
    QString Message;
};

// A request that writes, or opens an edit dialog, runs only while no other session holds an edit
// block: the object space's undo manager is shared by all sessions, so its changes would join that
// block, be saved only when its owner closes it and be undone by its Cancel. Otherwise raises
// EComRequestRefused with the busy catalogue's code; nothing is done and the client may ask again.
void RequireCatalogueFree(TUndoManager* undo);
// A client's own expression may read anything the session holds: while the session holds what the file
// does not (another session's block open, an object not saved yet, a change or a delete waiting for its
// save), the answer cannot be told from what the file holds, so it is refused as RequireCatalogueFree
// refuses.
void RequireSessionAsTheFile(TComRequestEvaluator& evaluator);
// Whether a client may be handed the object: the file holds it. An object not saved yet (a client's
// dialog or the user's wizard still open on it) is not there; a deleted one no longer is for the session.
bool HeldByTheFile(const osys::Object* x);
// A reply holds the values the file holds: an object the file holds but the session has changed and not
// saved yet (a dialog still open on it, a change waiting for its save) is refused as RequireCatalogueFree
// refuses, rather than written with values the file does not hold.
void RequireSavedValues(const osys::Object* x);

// A writing request while it runs (the evaluator holds one around every topic that writes): it starts
// only when no other session holds a block (RequireCatalogueFree), and every save made meanwhile, by
// the request's own block, a dialog it opened or a delete flow, takes its changes back when refused,
// a lost database included. A request answered as failed must leave nothing to be written after the
// reconnection behind its client's back (a client that asks again would get a duplicate).
class TWritingRequest {
public:
    explicit TWritingRequest(TUndoManager* undo);
    ~TWritingRequest();
    TWritingRequest(const TWritingRequest&) = delete;
    TWritingRequest& operator=(const TWritingRequest&) = delete;

private:
    TUndoManager* undo_;
    bool keptWork_ = true;
};

// One undo block of the session around the changes of a writing request, opened only when no other
// session holds one (RequireCatalogueFree). Commit closes it and writes the changes to the database
// while the block is still open: a refused write takes them back and propagates, so nothing of the
// request stays for a later save (the request runs inside a TWritingRequest). A block that goes
// without Commit is cancelled, so an error or an exception leaves nothing of the request in the session
// either.
class TRequestChanges {
public:
    explicit TRequestChanges(TUndoManager* undo);
    ~TRequestChanges();
    TRequestChanges(const TRequestChanges&) = delete;
    TRequestChanges& operator=(const TRequestChanges&) = delete;

    void Commit();
    void Cancel();

private:
    TUndoManager* undo_;
    bool open_ = false;
};

// The object's objectID (its derived identifier for a class without one); empty for none.
QString ObjectIDOf(osys::Object* object);

// Writes a numbered error of the request: the message (a resource text with "%s" places) filled in
// order.
void SetRequestError(TComRequestEvaluator& evaluator, int code, const char* message,
                     const QStringList& args = {});

// Keeps the caller's window handle as the connection's caller window (before a dialog opens) and
// answers the dialog settings in the mode with that window as the foreign owner.
struct TDialogSettings;
TDialogSettings CallerDialogSettings(TComRequestEvaluator& evaluator, qint64 window, quint8 mode);

// While it lives, each top-level window that shows for the first time without an owner of its own gets
// the foreign window as its owner (SetWindowOwner by handle); where the platform cannot, the reason is
// traced and the window shows without one. Handle 0 does nothing.
class TForeignOwnerScope {
public:
    explicit TForeignOwnerScope(quintptr ownerHandle);
    ~TForeignOwnerScope();
    TForeignOwnerScope(const TForeignOwnerScope&) = delete;
    TForeignOwnerScope& operator=(const TForeignOwnerScope&) = delete;

private:
    class TFilter;
    std::unique_ptr<TFilter> filter_;
};

// ---- What the topics that read the catalogue share ----------------------------------------------------

// A request on one object of the given classes (and their descendants): "ClassID" restricted to them
// and "ObjectID" bound to it, both required.
class TObjectTopic : public TComRequestTopic {
public:
    explicit TObjectTopic(std::initializer_list<const char*> classNames) : classNames_(classNames) {}
    void Prepare(TComRequestEvaluator& evaluator) override;

protected:
    TBOParamObject* object_ = nullptr;

private:
    std::vector<const char*> classNames_;
};

// The model's class of that name (none for an unknown name).
const osys::ClassInfo* ModelClassOf(TComRequestEvaluator& evaluator, const char* name);
// The name of a named catalogue object; empty for others.
QString NameOf(osys::Object* x);
// Error 1010 "Not implemented": the window a request needs has not filled its slot.
void SetNotImplemented(TComRequestEvaluator& evaluator);

// The header of a reply object of x: (its classID, its objectID, the caption), added to objects; none is
// added, and null is answered, for an object the file does not hold (HeldByTheFile); one with unsaved
// changes refuses the request (RequireSavedValues).
automation::Ptr<trelmo::IBOObject> AddReplyObject(const automation::Ptr<trelmo::IBOObjectCollection>& objects,
                                                  osys::Object* x, const QString& caption);
// The object's displayValue; empty for none.
QString DisplayValueOf(osys::Object* x);
// The program's own expression on self, values of the caller passed only as typed variables; the
// objects of the result, loaded. Raises as the evaluator does.
osys::ObjectList EvaluateObjects(TComRequestEvaluator& evaluator, const QString& expression,
                                 osys::Object* self, const osys::ocl::Variables* variables = nullptr);
// The sortament's link with the material; none when they are not linked.
TSortamentMaterial* SortamentMaterialOf(TSortament* sortament, osys::Object* material);
