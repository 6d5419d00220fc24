/*
 * Answers four requests about codification: reading the group tree, listing what one group codes,
 * letting the user pick coded objects in a window, and giving a material or sortament instance a
 * new code. Each topic declares its parameters in Prepare and keeps pointers to them. The
 * evaluator checks the values before it calls Execute, which reads them through those pointers.
 * The two requests that return coded objects write them through WriteCodedObject, so their replies
 * have the same shape, while the tree is written by the recursive WriteGroups.
 */
#include "Client/automation/ComRequestCodification.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestObjectDialog.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/DialogTools.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <algorithm>

using automation::Ptr;

namespace {

// Group levels written below one another; a loop in the data must not run away.
constexpr int kMaxDepth = 64;

const osys::ClassInfo* ClassOf(TComRequestEvaluator& e, const char* name) {
    return e.BoldSystem()->model().findClass(QString::fromUtf8(name));
}

// The list is taken by value, so sorting leaves the caller's own list as it was. Case is ignored,
// and the stable sort keeps groups with equal keys in the order they came in.
std::vector<TCodificationGroup*> Ordered(std::vector<TCodificationGroup*> groups, bool byCode) {
    std::stable_sort(groups.begin(), groups.end(), [byCode](TCodificationGroup* a, TCodificationGroup* b) {
        const QString x = byCode ? a->GetCode() : a->GetName();
        const QString y = byCode ? b->GetCode() : b->GetName();
        return x.compare(y, Qt::CaseInsensitive) < 0;
    });
    return groups;
}

// Loads one level of siblings with a single call before their values are read one by one. With
// another kind of persistence handler, or an empty list, it does nothing.
void Fetch(osys::ObjectSpace* system, const std::vector<TCodificationGroup*>& groups) {
    auto* persistence = dynamic_cast<osys::persist::Persistence*>(system->persistenceHandler());
    if (persistence && !groups.empty())
        persistence->fetchObjects(std::vector<osys::Object*>(groups.begin(), groups.end()));
}

// Writes one level of groups into the given collection and calls itself for the members of each.
// Roots come in at depth 0, so a group at depth 64 is still written but its members are not, which
// limits the reply to 65 levels even when groups contain each other in a circle.
void WriteGroups(osys::ObjectSpace* system, const std::vector<TCodificationGroup*>& groups, bool byCode,
                 const Ptr<trelmo::IBOObjectCollection>& objects, int depth) {
    Fetch(system, groups);
    for (TCodificationGroup* group : groups) {
        // A group skipped here takes its whole subtree out of the reply, because its members are
        // reached only through it.
        if (!HeldByTheFile(group))
            continue;
        RequireSavedValues(group);
        const Ptr<trelmo::IBOObject> object =
            objects->add(QStringLiteral("CodificationGroup"), group->DerivedObjectID(), group->GetName());
        object->attributes()->add(QStringLiteral("Code"), group->GetCode());
        object->attributes()->add(QStringLiteral("Description"), group->GetDescriptionAsText());
        if (depth >= kMaxDepth)
            continue;
        std::vector<TCodificationGroup*> members;
        for (TCodificationGroup* member : group->GetMembers())
            members.push_back(member);
        // The members go into the collection of the group just added, not into the one it was
        // added to; this is what makes the reply nested. They are sorted by the same key as the
        // level above.
        WriteGroups(system, Ordered(members, byCode), byCode, object->objects(), depth + 1);
    }
}

class TComRequestCodificationTree : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        order_ = e.Params().Add(QStringLiteral("orderby"), TBOParam::pfRequired, TBOParam::vtText);
        order_->SetAllowedValues({QStringLiteral("Code"), QStringLiteral("Name")});
    }
    void Execute(TComRequestEvaluator& e) override {
        // The value is lowered before the comparison, so "Code" and "code" both order by code;
        // anything else orders by name.
        const bool byCode = order_->Value.toString().toLower() == QLatin1String("code");
        std::vector<TCodificationGroup*> roots;
        // The extent holds groups of every level, so only those without a parent start the tree; a
        // nested group would otherwise appear twice, once as a root and once below its parent. The
        // status is tested for roots here, and WriteGroups does not test it for members.
        for (osys::Object* o : e.BoldSystem()->extent(ClassOf(e, TCodificationGroup::ClassName)))
            if (auto* group = dynamic_cast<TCodificationGroup*>(o);
                group && !group->GetPartOf() && group->GetStatus() == 0)
                roots.push_back(group);
        WriteGroups(e.BoldSystem(), Ordered(roots, byCode), byCode, e.Response()->objects(), 0);
    }

private:
    TBOParam* order_ = nullptr;
};

class TComRequestCodificationObjects : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        group_ = e.Params().AddObjectOfClass(ClassOf(e, TCodificationGroup::ClassName),
                                             QStringLiteral("ObjectID"));
    }
    void Execute(TComRequestEvaluator& e) override {
        auto* group = group_->As<TCodificationGroup>();
        // The parameter may hold no object of this type; Refuse then deals with the request and
        // nothing is read.
        if (!group)
            return group_->Refuse();
        std::vector<osys::Object*> coded;
        for (TCodificationObject* object : group->GetCodificationObjects())
            coded.push_back(object);
        // The coded objects are loaded together first, then their links to the native objects, so
        // that the loop below does not have to load them one at a time.
        if (auto* persistence =
                dynamic_cast<osys::persist::Persistence*>(e.BoldSystem()->persistenceHandler());
            persistence && !coded.empty()) {
            persistence->fetchObjects(coded);
            persistence->fetchLink(coded, TCodificationObject::M_nativeObject);
        }
        for (osys::Object* object : coded)
            if (auto* codified = dynamic_cast<TCodificationObject*>(object))
                WriteCodedObject(codified->GetNativeObject(), e.Response()->objects());
    }

private:
    TBOParamObject* group_ = nullptr;
};

// The classifier by code, positioned by the code or else the location; every chosen object is
// written. Without the classifier in the program the request answers "Not implemented".
class TComRequestCodificationDialog : public TComRequestTopic {
public:
    // Makes the evaluator require a free catalogue before Execute runs, without opening the block
    // that a writing request gets.
    bool OpensWindow() const override { return true; }
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        client_ = e.Params().AddClient();
        code_ = e.Params().Add(QStringLiteral("Code"), 0, TBOParam::vtText);
        location_ = e.Params().Add(QStringLiteral("Location"), 0, TBOParam::vtText);
    }
    void Execute(TComRequestEvaluator& e) override {
        const auto& select = ClientServices().SelectByCodeClassifier;
        if (!select) {
            SetRequestError(e, objectdialog::NotImplemented, objectdialog::kNotImplemented);
            return;
        }
        const QString code = code_->Value.toString();
        const QString location = location_->Value.toString();
        // The first letter tells the classifier how to read the rest: code "12" gives "C12",
        // location "12" gives "L12". When both are sent the code wins, and when neither is, the
        // start stays empty.
        QString start;
        if (!code.isEmpty())
            start = QLatin1Char('C') + code;
        else if (!location.isEmpty())
            start = QLatin1Char('L') + location;
        const TDialogSettings settings = CallerDialogSettings(e, client_->Value.toLongLong(), dmEdit);
        std::vector<osys::Object*> chosen;
        {
            // The foreign owner window is in force only while the classifier is open; the scope
            // ends before the reply is written.
            TForeignOwnerScope owner(settings.OwnerWindow);
            chosen = select(e.ObjectSpace(), true, start, settings.OwnerWindow);
        }
        // Entries that are null, or deleted by the time the window has closed, are left out of the
        // reply.
        for (osys::Object* object : chosen)
            if (object && !object->isDeleted())
                WriteCodedObject(object, e.Response()->objects());
    }

private:
    TBOParam* client_ = nullptr;
    TBOParam* code_ = nullptr;
    TBOParam* location_ = nullptr;
};

class TComRequestSetCodeMaterialOrSortamentEx : public TComRequestTopic {
public:
    // Has the evaluator run Execute inside its gate for writing requests, so the new code cannot
    // join another session's open edit block.
    bool Writes() const override { return true; }
    void Prepare(TComRequestEvaluator& e) override {
        TComRequestTopic::Prepare(e);
        TBOParams& p = e.Params();
        // ObjectID is looked up through this class parameter, so it has to be declared first. Both
        // allowed classes are handled in Execute as TNameAbleObject.
        TBOParamClass* cls = p.AddClass(ClassOf(e, TMaterial::ClassName), QStringLiteral("ClassID"));
        cls->AddAllowedClass(ClassOf(e, TSortamentEx::ClassName));
        object_ = p.AddObject(cls, QStringLiteral("ObjectID"));
        code_ = p.Add(QStringLiteral("Code"), TBOParam::pfRequired, TBOParam::vtText);
        code_->SetColumn(ClassOf(e, TMaterial::ClassName), QStringLiteral("code"));
        code_->SetColumn(ClassOf(e, TSortamentEx::ClassName), QStringLiteral("code"));
    }
    void Execute(TComRequestEvaluator& e) override {
        const QString code = code_->Value.toString();
        auto* object = object_->As<TNameAbleObject>();
        if (!object)
            return object_->Refuse();
        // The search runs before the change block is opened, so a code in use is refused with
        // nothing changed. Finding the object itself is no conflict: sending it the code it
        // already has is accepted.
        osys::Object* other = FindObjectByCode(e.ObjectSpace(), false, code.trimmed());
        if (other && other != object) {
            SetRequestError(e, codification::CodeUsed, codification::kCodeUsed, {code});
            return;
        }
        // Commit comes last, so an exception thrown by SetCode leaves the block uncommitted.
        TRequestChanges changes(e.UndoManager());
        object->SetCode(code);
        changes.Commit();
    }

private:
    TBOParamObject* object_ = nullptr;
    TBOParam* code_ = nullptr;
};

} // namespace

// Null, an object of another kind, or one that HeldByTheFile turns down is passed over without an
// error, so callers need not test first, and a reply may hold fewer objects than were coded or
// chosen.
void WriteCodedObject(osys::Object* object, const Ptr<trelmo::IBOObjectCollection>& objects) {
    auto* coded = dynamic_cast<TSelectedAbleObject*>(object);
    if (!coded || !HeldByTheFile(coded))
        return;
    RequireSavedValues(coded);
    const Ptr<trelmo::IBOObject> reply =
        objects->add(coded->GetClassID(), ObjectIDOf(coded), coded->GetDisplayValue());
    reply->attributes()->add(QStringLiteral("Code"), coded->GetPersistentCode());
    reply->attributes()->add(QStringLiteral("Location"), coded->DefaultLocation());
}

// The registry matches names without regard to case and keeps the first topic registered under a
// name, and the error table skips a row it already has, so a second call changes nothing.
void RegisterComRequestCodification() {
    RegisterRequestTopic<TComRequestCodificationTree>(QStringLiteral("CodificationTree"));
    RegisterRequestTopic<TComRequestCodificationObjects>(QStringLiteral("CodificationObjects"));
    RegisterRequestTopic<TComRequestCodificationDialog>(QStringLiteral("CodificationDialog"));
    RegisterRequestTopic<TComRequestSetCodeMaterialOrSortamentEx>(
        QStringLiteral("SetCodeMaterialOrSortamentEx"));
    AddComRequestErrors({{codification::CodeUsed, QString::fromUtf8(codification::kCodeUsed)}});
}
