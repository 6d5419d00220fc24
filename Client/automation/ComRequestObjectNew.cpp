/*
 * Creates one catalogue object for a client, optionally lets the user edit it in its dialog, and
 * answers its identifier. Prepare settles the class and the dialog choice; Execute then picks the
 * builder for that class, which declares and validates its own parameters, checks for duplicates
 * and fills the new object. All of it runs inside one block of changes, so a builder may return
 * null at any point, even after creating or altering objects, and the block takes everything back.
 * The identifier enters the reply after the commit has succeeded.
 */
#include "Client/automation/ComRequestObjectNew.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/model/designations/Designations.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/EditorDispatch.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/richtext/Rtf.h"

#include <QTextDocument>

using automation::Ptr;

namespace {

// The place holder takes the tree path of the object already there, or the name in the case of a
// sortament instance, which BuildInstance passes instead of a path.
constexpr const char* kDuplicate = "\"%s\". Дубликаты недопустимы.";
constexpr const char* kNoDocument = "Отсутствует документ на ТУ.";
constexpr const char* kExists = "\"%s\" уже существует.";
constexpr const char* kBadParentKind = "Несовместимый тип родительской группы.";
constexpr const char* kCodeUsed = "Дубликаты кодов недопустимы.";
constexpr const char* kNoVodudorud = "Не определены материалы для изготовления сортамента.";

// A null pointer gives null again, so the builders can cast the object of an optional parameter
// without testing it first.
template <class T> T* As(osys::Object* o) {
    return dynamic_cast<T*>(o);
}

const osys::ClassInfo* ClassOf(TComRequestEvaluator& e, const char* name) {
    return e.BoldSystem()->model().findClass(QString::fromUtf8(name));
}

// A null on either side answers false, so a class name the model does not know simply matches
// nothing.
bool IsA(const osys::ClassInfo* cls, const osys::ClassInfo* base) {
    return cls && base && cls->isA(base);
}

// The class limits which objects the key may name. FoundObject is read after ValidateAll, and for
// an optional parameter left out the builders treat it as null.
TBOParamObject* AddObjectParam(TComRequestEvaluator& e, const char* className, const char* name,
                               bool required) {
    TBOParamObject* p = e.Params().AddObjectOfClass(ClassOf(e, className), QString::fromUtf8(name));
    p->SetRequired(required);
    return p;
}

TBOParam* AddText(TComRequestEvaluator& e, const char* name, bool required) {
    return e.Params().Add(QString::fromUtf8(name), required ? TBOParam::pfRequired : 0, TBOParam::vtText);
}

// A text the builder stores in the member of the class: one longer than its column is refused with the
// other parameter errors, before anything is built.
TBOParam* AddStoredText(TComRequestEvaluator& e, const char* name, bool required, const osys::ClassInfo* cls,
                        const char* member) {
    TBOParam* p = AddText(e, name, required);
    p->SetColumn(cls, QString::fromUtf8(member));
    return p;
}

QString TextOf(const TBOParam* p) {
    return p->Value.toString();
}

// An object that is not a tree element has no path and gives an empty text.
QString PathOf(osys::Object* o) {
    auto* element = As<TAbsTreeElement>(o);
    return element ? element->GetPath() : QString();
}

// The object's description holds the text as rich text: a new description, or the one it has.
// An empty text changes nothing; a text the rich-text writer refuses (over its cap) is false.
bool SetDescriptionText(TBusinessClassesRoot* object, const QString& text) {
    if (!object || text.isEmpty())
        return true;
    // The text is converted before the description is touched or created, so a refused text leaves
    // the object as it was.
    QByteArray rtf;
    // The request's text is plain text, whatever it begins with.
    if (!DescriptionRtfOf(text.toUtf8(), rtf, false))
        return false;
    TDescription* description = object->GetDescription();
    if (!description) {
        // A new description is created in the object's own space and attached before it is filled;
        // from there on new and existing descriptions take the same path.
        description =
            static_cast<TDescription*>(object->space().create(QString::fromUtf8(TDescription::ClassName)));
        object->SetDescription(description);
    }
    description->SetStrings(rtf);
    return true;
}

// Error 4 for a description the catalogue cannot hold.
bool DescribeOrRefuse(TComRequestEvaluator& e, TBusinessClassesRoot* object, const TBOParam* description) {
    if (SetDescriptionText(object, description->Value.toString()))
        return true;
    // The message quotes the first 64 characters, since a text refused for its size would
    // otherwise be repeated whole in the reply.
    SetRequestError(e, comerr::BadValue, comerr::kBadValue,
                    {e.Params().RequestName(), description->Value.toString().left(64), description->Name});
    return false;
}

// The stored or new objects of the class whose member equals the text ignoring case (bound look-up).
std::vector<osys::Object*> FindByName(TComRequestEvaluator& e, const char* className, const QString& name) {
    // Stored matches come first and unsaved ones after them, without repeats and without deleted
    // objects. BuildDocument takes the first match, so a stored document wins over an unsaved one.
    std::vector<osys::Object*> out;
    const osys::ClassInfo* cls = ClassOf(e, className);
    auto* persistence = dynamic_cast<osys::persist::Persistence*>(e.BoldSystem()->persistenceHandler());
    // A blank name finds nothing instead of matching objects whose name is empty.
    if (!cls || !persistence || name.trimmed().isEmpty())
        return out;
    for (osys::Object* o : persistence->findByMember(cls, QStringLiteral("name"), osys::Value::string(name)))
        if (o && !o->isDeleted())
            out.push_back(o);
    // Objects of this session not yet stored are not in the database.
    for (osys::Object* o : e.BoldSystem()->knownExtent(cls))
        if (o && !o->isDeleted() && o->isNew() && std::find(out.begin(), out.end(), o) == out.end() &&
            As<TNameAbleObject>(o) &&
            As<TNameAbleObject>(o)->GetName().compare(name, Qt::CaseInsensitive) == 0)
            out.push_back(o);
    return out;
}

// The request attribute's child attributes, none when it is missing; more than the cap is an error.
// The object as T when it is one and not deleted.
template <class T> T* LiveAs(osys::Object* object) {
    // A deleted object counts as not found, so BuildSortament refuses a listed key that leads to
    // one.
    T* typed = As<T>(object);
    return typed && !typed->isDeleted() ? typed : nullptr;
}

// False means the error is already set and the builder just has to return. A missing attribute is
// no error and leaves the list empty; whether an empty list is acceptable is for the builder to
// decide.
bool ListedChildren(TComRequestEvaluator& e, const char* name, std::vector<Ptr<trelmo::IBOAttribute>>& out) {
    const Ptr<trelmo::IBOAttribute> attribute = e.Request()->attribute(QString::fromUtf8(name));
    if (!attribute)
        return true;
    const Ptr<trelmo::IBOAttributeCollection> children = attribute->attributes();
    // A count equal to the cap is still accepted. The check comes before the copying, so an
    // oversized list is refused without being gathered.
    if (children->count() > objectnew::MaxListed) {
        SetRequestError(
            e, comerr::BadValue, comerr::kBadValue,
            {e.Params().RequestName(), QString::number(children->count()), QString::fromUtf8(name)});
        return false;
    }
    for (int i = 0; i < children->count(); ++i)
        out.push_back(children->item(i));
    return true;
}

} // namespace

// The parameters are read in two stages, because which ones a request needs depends on its class.
// This stage reads those common to every class and keeps their values in members; the builder
// called by Execute declares the rest.
void TComRequestObjectNew::Prepare(TComRequestEvaluator& e) {
    TComRequestTopic::Prepare(e);
    TBOParams& p = e.Params();
    TBOParamClass* cls = p.AddClass(nullptr, QStringLiteral("ClassID"));
    TBOParam* show = p.Add(QStringLiteral("ShowDialog"), 0, TBOParam::vtBoolean);
    TBOParam* client = p.AddClient();
    if (!p.ValidateAll()) {
        Valid = false;
        return;
    }
    ObjectClass = cls->FoundClass;
    ShowDialog = show->Value.toBool();
    // The caller's window matters for the dialog alone, so it is left untouched when none is asked
    // for.
    if (ShowDialog)
        CallerWindow = client->Value.toLongLong();
    // A client with its own table of kinds is judged by that table, otherwise the default one
    // applies.
    TAPIElements* kinds = e.Client() ? e.Client()->APIElements() : nullptr;
    if (!kinds)
        kinds = &DefaultObjectKinds();
    TAPIClass* kind = kinds->FindByClass(ObjectClass);
    // A class the kinds do not offer for creation, or one no builder makes, is refused by name: a
    // request without a reply and without an error would look like success.
    const char* const builders[] = {TAbsTreeNode::ClassName, TMaterial::ClassName,
                                    TGOST_Proxy::ClassName,  TSortamentMember::ClassName,
                                    TSortament::ClassName,   TSortamentEx::ClassName};
    bool built = false;
    // A class passes when it is one of the six or descends from one. This list and the branches of
    // Execute must stay in step: a class allowed here but without a branch there would end with no
    // object, no reply and no error.
    for (const char* b : builders)
        built = built || IsA(ObjectClass, ClassOf(e, b));
    // All three conditions are needed: the kind is known, it is marked creatable, and a builder
    // exists for it. The message quotes the class as the client wrote it.
    if (!kind || !kind->GetCreatable() || !built) {
        SetRequestError(e, comerr::BadClass, comerr::kClassNotAllowed, {TextOf(cls)});
        Valid = false;
    }
    // The list is emptied so that the builder's ValidateAll sees its own parameters alone. The
    // values needed later were copied into members above, and the error text was taken from the
    // parameter before this point.
    p.Clear();
}

// Runs builder, dialog and commit in that order. A builder returns either a filled object not yet
// committed or null, and for a refusal it has set the request's error itself, so nothing is added
// here.
void TComRequestObjectNew::Execute(TComRequestEvaluator& e) {
    // One block from the builder to the dialog's answer: nothing is written before the user accepts, a
    // Cancel takes the object back unwritten, and a refused write takes back the whole request.
    TRequestChanges changes(e.UndoManager());
    osys::Object* object = nullptr;
    // The first matching branch wins, and a derived class is built by the branch of its base. The
    // builders therefore create by the name of ObjectClass wherever a branch covers several
    // classes.
    if (IsA(ObjectClass, ClassOf(e, TAbsTreeNode::ClassName)))
        object = BuildGroup(e);
    else if (IsA(ObjectClass, ClassOf(e, TMaterial::ClassName)))
        object = BuildMaterial(e);
    else if (IsA(ObjectClass, ClassOf(e, TGOST_Proxy::ClassName)))
        object = BuildDocument(e);
    else if (IsA(ObjectClass, ClassOf(e, TSortamentMember::ClassName)))
        object = BuildMember(e);
    else if (IsA(ObjectClass, ClassOf(e, TSortament::ClassName)))
        object = BuildSortament(e);
    else if (IsA(ObjectClass, ClassOf(e, TSortamentEx::ClassName)))
        object = BuildInstance(e);
    if (!object)
        return; // the block is cancelled with everything the builder made
    // Without a dialog nobody is there to be shown a message, so a failed commit leaves through
    // its exception and the line that fills in ObjectID is not reached.
    if (!ShowDialog) {
        changes.Commit();
        e.Response()->attributes()->byName(QStringLiteral("ObjectID"))->setValue(ObjectIDOf(object));
        return;
    }
    TDialogSettings settings = CallerDialogSettings(e, CallerWindow, dmEdit);
    auto* root = As<TBusinessClassesRoot>(object);
    bool accepted = false;
    {
        // The inner braces end the owner scope together with the dialog, so the commit and the
        // messages about a refused write run outside it. An object that is no TBusinessClassesRoot
        // has no dialog and counts as not accepted.
        TForeignOwnerScope owner(settings.OwnerWindow);
        accepted = root && root->RunUpdate(&settings);
    }
    // An object the dialog deleted is no answer either.
    if (!accepted || object->isDeleted())
        return; // the block is cancelled: nothing of the request was written
    // The identifier is taken before the commit but held back until the commit has gone through.
    const QString id = ObjectIDOf(object);
    try {
        changes.Commit();
    } catch (const osys::persist::SaveError& refused) {
        // The write was taken back with the whole request: the user hears it once, and the client is
        // answered an error, never the identifier of an object the file does not hold. Another writer's
        // lock is no exception: the request keeps nothing for the automatic save, so the user is not told
        // that the change will be saved once the database is free.
        if (refused.reason() != osys::persist::SaveError::Reason::Locked) {
            // Refusals other than a lock are shown to the user and passed on unchanged, so the
            // client is answered for the original error.
            ShowCommandFailure(refused);
            throw;
        }
        ShowError(RefusalReason(refused) + QLatin1Char('\n') +
                  LocalizeString(QStringLiteral("Внесенные изменения отменены.")));
        throw EComRequestRefused(comerr::DatabaseUnavailable,
                                 FormatComRequestError(QString::fromUtf8(comerr::kDatabaseLocked)));
    }
    e.Response()->attributes()->byName(QStringLiteral("ObjectID"))->setValue(id);
}

osys::Object* TComRequestObjectNew::BuildGroup(TComRequestEvaluator& e) {
    // A group goes only under a group of its own kind: a node of another tree is a key of the wrong
    // class.
    TBOParamObject* partOf = e.Params().AddObjectOfClass(ObjectClass, QStringLiteral("PartOf"));
    // Without PartOf the group is created at the top of its tree.
    partOf->SetRequired(false);
    TBOParam* name = AddStoredText(e, "Name", true, ObjectClass, "name");
    TBOParam* description = AddText(e, "Description", false);
    TBOParam* domainNumber = e.Params().Add(QStringLiteral("propdefdomain"), 0, TBOParam::vtInteger);
    domainNumber->SetAllowedValues({0, 1, 2, 3});
    if (!e.Params().ValidateAll())
        return nullptr;
    auto* parent = As<TAbsTreeNode>(partOf->FoundObject);
    TPropDefDomain* domain = nullptr;
    // The domain concerns exactly the class TPropDefGroup. A nested group takes the domain of its
    // parent and the request's number is then ignored: with propdefdomain 2 under a group of
    // domain 1 the new group belongs to domain 1. The number is used for a group at the top.
    const bool definitionGroup = ObjectClass == ClassOf(e, TPropDefGroup::ClassName);
    if (definitionGroup) {
        if (auto* parentGroup = As<TPropDefGroup>(parent))
            domain = parentGroup->GetPropDefDomain();
        else if (!parent && e.ObjectSpace())
            domain = e.ObjectSpace()->GetPropDefDomain(domainNumber->Value.toInt());
    }
    // With a parent the search is given the parent and no domain; at the top the domain is passed
    // in its place, so that it can tell apart the top groups of different domains.
    if (osys::Object* found =
            FindGroupByName(parent, e.BoldSystem(), ObjectClass, parent ? nullptr : domain, TextOf(name))) {
        SetRequestError(e, objectnew::Duplicate, kDuplicate, {PathOf(found)});
        return nullptr;
    }
    auto* group = As<TAbsTreeNode>(e.BoldSystem()->create(ObjectClass->name));
    if (!group)
        return nullptr;
    if (auto* g = As<TPropDefGroup>(group); g && definitionGroup)
        g->SetPropDefDomainNative(domain);
    group->SetName(TextOf(name));
    if (!DescribeOrRefuse(e, group, description))
        return nullptr;
    // For a group at the top the parent is null here, which leaves it without one.
    group->SetPartOf(parent);
    return group;
}

// Builds a shape or a processing. The class decides which kind of group is accepted as parent: a
// shape needs a TShapeGroup, every other class coming here a TProcessingGroup.
osys::Object* TComRequestObjectNew::BuildMember(TComRequestEvaluator& e) {
    const bool shape = IsA(ObjectClass, ClassOf(e, TShape::ClassName));
    TBOParamObject* partOf =
        AddObjectParam(e, shape ? TShapeGroup::ClassName : TProcessingGroup::ClassName, "PartOf", true);
    TBOParam* name = AddStoredText(e, "Name", true, ObjectClass, "name");
    TBOParam* description = AddText(e, "Description", false);
    if (!e.Params().ValidateAll())
        return nullptr;
    // The name is looked up together with the chosen group, whereas BuildMaterial compares a name
    // across the whole class.
    if (osys::Object* found = FindLeafByName(TextOf(name), partOf->FoundObject)) {
        SetRequestError(e, objectnew::Duplicate, kDuplicate, {PathOf(found)});
        return nullptr;
    }
    auto* member = As<TAbsTreeLeaf>(e.BoldSystem()->create(ObjectClass->name));
    if (!member)
        return nullptr;
    member->SetName(TextOf(name));
    if (!DescribeOrRefuse(e, member, description))
        return nullptr;
    member->SetPartOf(As<TAbsTreeNode>(partOf->FoundObject));
    return member;
}

// Builds a material. It is identified by its name together with its document, and its code is
// checked separately, both before anything is created.
osys::Object* TComRequestObjectNew::BuildMaterial(TComRequestEvaluator& e) {
    TBOParamObject* partOf = AddObjectParam(e, TMaterialGroup::ClassName, "PartOf", true);
    TBOParamObject* gost = AddObjectParam(e, TGOST_Mat::ClassName, "GOST", false);
    const osys::ClassInfo* materialClass = ClassOf(e, TMaterial::ClassName);
    TBOParam* name = AddStoredText(e, "Name", true, materialClass, "name");
    TBOParam* description = AddText(e, "Description", false);
    TBOParam* code = AddStoredText(e, "Code", false, materialClass, "code");
    TBOParam* ability = e.Params().Add(QStringLiteral("Ability"), 0, TBOParam::vtInteger);
    ability->SetAllowedValues({0, 1});
    if (!e.Params().ValidateAll())
        return nullptr;
    // The document is optional. Null is an ordinary value in the comparison below, so two
    // materials without a document count as having the same one.
    auto* document = As<TGOST_Mat>(gost->FoundObject);
    const QString materialName = TextOf(name).trimmed();
    for (osys::Object* o : FindByName(e, TMaterial::ClassName, materialName)) {
        auto* other = As<TMaterial>(o);
        // The same name is allowed under different documents: "Steel 20" under document A does not
        // hinder "Steel 20" under document B, but a second one under A is refused, as is "steel
        // 20" there. The trimmed comparison ignores spaces around the stored name.
        if (other && other->GetGost_Mat() == document &&
            other->GetName().trimmed().compare(materialName, Qt::CaseInsensitive) == 0) {
            SetRequestError(e, objectnew::Duplicate, kDuplicate, {PathOf(other)});
            return nullptr;
        }
    }
    const QString codeText = TextOf(code);
    // A blank code is not looked up, so any number of materials may go without one.
    if (!codeText.trimmed().isEmpty() && FindObjectByCode(e.ObjectSpace(), true, codeText.trimmed())) {
        SetRequestError(e, objectnew::CodeUsed, kCodeUsed);
        return nullptr;
    }
    auto* material = static_cast<TMaterial*>(e.BoldSystem()->create(QString::fromUtf8(TMaterial::ClassName)));
    material->SetGost_Mat(document);
    material->SetName(TextOf(name));
    if (!DescribeOrRefuse(e, material, description))
        return nullptr;
    material->SetPartOf(As<TAbsTreeNode>(partOf->FoundObject));
    material->SetCode(codeText);
    // A material with a code gets ability 1 whatever was asked for: Code "A-7" with Ability 0
    // gives 1. With a blank code the requested 0 or 1 stands.
    material->SetAbility(codeText.trimmed().isEmpty() ? ability->Value.toInt() : 1);
    // The ability was set explicitly: nothing may change it for the code afterwards.
    material->SetTmpOptions(material->GetTmpOptions() | 16);
    return material;
}

// Builds a document of one kind. Two objects work together: a TGOST holds the name, title, address
// and description, and a proxy of the requested class places it in a group. One TGOST can serve
// several kinds, so an existing one of the same name is reused while its place for this kind is
// free.
osys::Object* TComRequestObjectNew::BuildDocument(TComRequestEvaluator& e) {
    // A document stands only in a group of documents.
    TBOParamObject* partOf = AddObjectParam(e, TGostGroup::ClassName, "PartOf", true);
    const osys::ClassInfo* documentClass = ClassOf(e, TGOST::ClassName);
    TBOParam* name = AddStoredText(e, "Name", true, documentClass, "name");
    TBOParam* description = AddText(e, "Description", false);
    TBOParam* designation = AddStoredText(e, "Designation", false, documentClass, "title");
    TBOParam* url = AddStoredText(e, "URL", false, documentClass, "url");
    if (!e.Params().ValidateAll())
        return nullptr;
    osys::Object* parent = partOf->FoundObject;
    const struct {
        const char* group;
        const char* proxy;
    } kinds[] = {{TGostMatGroup::ClassName, TGOST_Mat::ClassName},
                 {TGostSortGroup::ClassName, TGOST_SORT::ClassName},
                 {TGostTUGroup::ClassName, TGOST_TU::ClassName}};
    // The parent's class is compared exactly, not by descent. A group of one kind takes that kind
    // alone, so a TGOST_TU in a TGostMatGroup is refused, while a parent of the general class
    // TGostGroup matches no row and takes any kind.
    for (const auto& kind : kinds)
        if (parent->classInfo() == ClassOf(e, kind.group) && ObjectClass != ClassOf(e, kind.proxy)) {
            SetRequestError(e, objectnew::BadParentKind, kBadParentKind);
            return nullptr;
        }
    TGOST* document = nullptr;
    // The first match is kept and later ones are passed over. The comparison repeats the name test
    // on the TGOST itself, ignoring case.
    for (osys::Object* o : FindByName(e, TGOST::ClassName, TextOf(name)))
        if (!document && As<TGOST>(o) &&
            As<TGOST>(o)->GetName().compare(TextOf(name), Qt::CaseInsensitive) == 0)
            document = As<TGOST>(o);
    const bool reused = document != nullptr;
    if (document) {
        // The last arm serves every class other than the first two. A document used as TGOST_Mat
        // can still become a TGOST_SORT, but a second TGOST_Mat of that name is refused as
        // existing.
        const bool taken =
            ObjectClass == ClassOf(e, TGOST_Mat::ClassName)    ? document->GetGost_Mat() != nullptr
            : ObjectClass == ClassOf(e, TGOST_SORT::ClassName) ? document->GetGost_Sort() != nullptr
                                                               : document->GetGost_TU() != nullptr;
        if (taken) {
            SetRequestError(e, objectnew::Exists, kExists, {TextOf(name)});
            return nullptr;
        }
    } else {
        document = static_cast<TGOST*>(e.BoldSystem()->create(QString::fromUtf8(TGOST::ClassName)));
    }
    // A reused document was found ignoring case, so it takes over the spelling of the request
    // here: "Doc a" becomes "Doc A" if that is what was sent.
    document->SetName(TextOf(name));
    // A document another kind already uses keeps its title and address unless new ones are given.
    if (!reused || !TextOf(designation).isEmpty())
        document->SetTitle(TextOf(designation));
    // An empty description leaves the one a reused document already has.
    if (!DescribeOrRefuse(e, document, description))
        return nullptr;
    if (!reused || !TextOf(url).isEmpty())
        document->SetUrl(TextOf(url));
    auto* proxy = As<TGOST_Proxy>(e.BoldSystem()->create(ObjectClass->name));
    if (!proxy)
        return nullptr;
    // The proxy goes into the group, the document itself does not; the two are tied by this link.
    proxy->SetGost(document);
    proxy->SetPartOf(As<TAbsTreeNode>(parent));
    return proxy;
}

// Builds a sortament with its defining sizes and its materials. All parameters, the duplicate
// check and every listed key are settled first; creation and linking follow, and the last check
// looks at the links actually made.
osys::Object* TComRequestObjectNew::BuildSortament(TComRequestEvaluator& e) {
    TBOParamObject* partOf = AddObjectParam(e, TSortamentGroup::ClassName, "PartOf", true);
    TBOParamObject* gost = AddObjectParam(e, TGOST_SORT::ClassName, "GOST", true);
    TBOParamObject* shape = AddObjectParam(e, TShape::ClassName, "Shape", false);
    TBOParamObject* processing = AddObjectParam(e, TProcessing::ClassName, "Processing", false);
    TBOParam* name = AddStoredText(e, "Name", true, ClassOf(e, TSortament::ClassName), "name");
    TBOParam* description = AddText(e, "Description", false);
    if (!e.Params().ValidateAll())
        return nullptr;
    auto* document = As<TGOST_SORT>(gost->FoundObject);
    // Null when no processing is given, and then other sortaments without processing are the ones
    // compared.
    auto* how = As<TProcessing>(processing->FoundObject);
    // The same name under the document with the same processing (compared by identity, none with none).
    for (TSortament* other : document->GetSortament())
        if (other && !other->isDeleted() && other->GetProcessing() == how &&
            other->GetName().compare(TextOf(name), Qt::CaseInsensitive) == 0) {
            SetRequestError(e, objectnew::Duplicate, kDuplicate, {PathOf(other)});
            return nullptr;
        }
    std::vector<Ptr<trelmo::IBOAttribute>> sizes, pairs;
    // The error for an oversized list is already set. Missing lists pass this line as empty ones.
    if (!ListedChildren(e, "PropDef", sizes) || !ListedChildren(e, "SortamentMaterial", pairs))
        return nullptr;
    // Every listed key is checked before anything is made: a key that names no defining size of the
    // sortament domain, no material or no document on specifications is refused like any other object
    // parameter's, never dropped while the rest is saved.
    const auto refuse = [&e](const char* className, const QString& key) {
        SetRequestError(e, comerr::ObjectNotFound, comerr::kObjectNotFound,
                        {QString::fromUtf8(className), key});
        return nullptr;
    };
    std::vector<TPropDef*> definitions;
    for (const Ptr<trelmo::IBOAttribute>& size : sizes) {
        // For a defining size the key is the name of the child attribute; its value is not read.
        auto* definition = LiveAs<TPropDef>(FindPropDefByKey(size->name(), e.BoldSystem()));
        TPropDefDomain* domain = definition ? definition->GetPropDefDomain() : nullptr;
        if (!domain || !domain->GetIsSortament())
            return refuse(TPropDef::ClassName, size->name());
        definitions.push_back(definition);
    }
    std::vector<std::pair<TMaterial*, TGOST_TU*>> vodudorud;
    // Each child attribute is a pair: its name is the key of the material, its value the key of
    // the document on specifications for that material.
    for (const Ptr<trelmo::IBOAttribute>& pair : pairs) {
        auto* material = LiveAs<TMaterial>(FindMaterialByKey(pair->name(), e.BoldSystem()));
        if (!material)
            return refuse(TMaterial::ClassName, pair->name());
        auto* conditions =
            LiveAs<TGOST_TU>(FindObjectByKey(e.BoldSystem(), QStringLiteral("GOST_TU"), pair->value()));
        if (!conditions)
            return refuse(TGOST_TU::ClassName, pair->value());
        vodudorud.emplace_back(material, conditions);
    }
    auto* sortament =
        static_cast<TSortament*>(e.BoldSystem()->create(QString::fromUtf8(TSortament::ClassName)));
    sortament->SetPartOf(As<TAbsTreeNode>(partOf->FoundObject));
    sortament->SetGost_SORT(document);
    sortament->SetShape(As<TShape>(shape->FoundObject));
    sortament->SetProcessing(how);
    sortament->SetName(TextOf(name));
    if (!DescribeOrRefuse(e, sortament, description))
        return nullptr;
    for (TPropDef* definition : definitions) {
        TPropDefList defined = sortament->GetPropDef();
        // A key listed twice is skipped the second time, which also keeps the numbering below free
        // of gaps.
        if (defined.Includes(definition))
            continue;
        defined.Add(definition);
        TSortamentPropDefList links = sortament->GetSortamentPropDef();
        // The link just added is taken to be the last one and gets its zero-based position as its
        // options. The keys A, B, A thus give 0 for A and 1 for B.
        if (links.Count())
            links[links.Count() - 1]->SetOptions(links.Count() - 1);
    }
    for (const auto& [material, conditions] : vodudorud) {
        TMaterialList listed = sortament->GetMaterial();
        // The first pair of a material wins: with (M1, T1) and then (M1, T2) the material keeps
        // T1.
        if (listed.Includes(material))
            continue;
        listed.Add(material);
        // Adding a material to the list brings a link object with it, and the document belongs on
        // that link. It is therefore searched for by its material after the addition.
        for (TSortamentMaterial* link : sortament->GetSortamentMaterial())
            if (link->GetMaterial() == material)
                link->SetGost_TU(conditions);
    }
    // A request without any material pair ends here, after the sortament was created; returning
    // null makes Execute drop it again. Defining sizes, by contrast, may be missing.
    if (sortament->GetSortamentMaterial().Count() == 0) {
        SetRequestError(e, objectnew::NoVodudorud, kNoVodudorud);
        return nullptr;
    }
    // Its typo-sizes are designated by its defining sizes, not by the placeholder of a new pattern.
    MakeDefaultDesignationPattern(sortament);
    return sortament;
}

// Builds an instance from a sortament, a material and a typo-size. It has no name parameter, as
// the name is derived, and it may add the material to the sortament on the way.
osys::Object* TComRequestObjectNew::BuildInstance(TComRequestEvaluator& e) {
    TBOParamObject* sortamentParam = AddObjectParam(e, TSortament::ClassName, "Sortament", true);
    TBOParamObject* materialParam = AddObjectParam(e, TMaterial::ClassName, "Material", true);
    TBOParamObject* gost = AddObjectParam(e, TGOST_TU::ClassName, "GOST", false);
    TBOParam* code = AddStoredText(e, "Code", false, ClassOf(e, TSortamentEx::ClassName), "code");
    TBOParam* size = AddText(e, "TypoSizeValue", true);
    if (!e.Params().ValidateAll())
        return nullptr;
    auto* sortament = As<TSortament>(sortamentParam->FoundObject);
    auto* material = As<TMaterial>(materialParam->FoundObject);
    const QString codeText = TextOf(code).trimmed();
    // As with a material, a blank code is not checked and may occur many times.
    if (!codeText.isEmpty() && FindObjectByCode(e.ObjectSpace(), false, codeText)) {
        SetRequestError(e, objectnew::CodeUsed, kCodeUsed);
        return nullptr;
    }
    // Asked twice: before the material is added, to see whether the sortament already has it, and
    // afterwards, to get the link that the addition made.
    const auto linkOf = [&] { return SortamentMaterialOf(sortament, material); };
    TSortamentMaterial* link = linkOf();
    if (!link) {
        // The document is needed just for a new link. If the sortament already lists the material,
        // GOST may be left out, and one that is given does not replace the document on the link.
        auto* conditions = As<TGOST_TU>(gost->FoundObject);
        if (!conditions) {
            SetRequestError(e, objectnew::NoDocument, kNoDocument);
            return nullptr;
        }
        sortament->GetMaterial().Add(material);
        link = linkOf();
        if (!link)
            return nullptr;
        link->SetGost_TU(conditions);
    }
    TTypoSizeValue* typoSize = sortament->GetTypoSizeValueByItemValue(TextOf(size));
    // A size the sortament does not know is refused rather than created. A link added above goes
    // away with the cancelled block.
    if (!typoSize) {
        SetRequestError(e, objectnew::NoTypoSize, objectnew::kNoTypoSize);
        return nullptr;
    }
    auto* instance =
        static_cast<TSortamentEx*>(e.BoldSystem()->create(QString::fromUtf8(TSortamentEx::ClassName)));
    instance->SetSortamentMaterial(link);
    instance->SetTypoSizeValue(typoSize);
    // The name is asked of the instance itself, so its link and its typo-size have to be in place
    // before this line.
    StoreInstanceName(instance, instance->GetDerivedName());
    instance->SetCode(codeText);
    // This changes an existing material, not just the new instance. It belongs to the same block,
    // so the duplicate refusal below or a Cancel in the dialog restores it.
    material->SetAbility(1);
    // The search takes a filled instance as its pattern, which is why it comes after creation,
    // unlike the duplicate checks of the other builders. It may find the new instance itself, and
    // that is no duplicate.
    if (TSortamentEx* other = FindDuplicateSortamentEx(instance); other && other != instance) {
        SetRequestError(e, objectnew::Duplicate, kDuplicate, {instance->GetName()});
        return nullptr;
    }
    return instance;
}

void RegisterComRequestObjectNew() {
    RegisterRequestTopic<TComRequestObjectNew>(QStringLiteral("ObjectNew"));
    // The texts are UTF-8 literals with Cyrillic letters and must be decoded as such.
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    using namespace objectnew;
    // The rows hold the same templates the builders pass to SetRequestError, place holders
    // included, so a changed text stays the same in both places.
    AddComRequestErrors({{Duplicate, u(kDuplicate)},
                         {NoDocument, u(kNoDocument)},
                         {Exists, u(kExists)},
                         {BadParentKind, u(kBadParentKind)},
                         {CodeUsed, u(kCodeUsed)},
                         {NoVodudorud, u(kNoVodudorud)},
                         {NoTypoSize, u(kNoTypoSize)}});
}
