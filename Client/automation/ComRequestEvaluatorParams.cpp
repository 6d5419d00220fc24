/*
 * Turns the raw attributes of an automation request into typed values, model classes and catalogue
 * objects, or into one error in the response. TBOParams owns the parameters and hands them the
 * request, the response and the object space; they reach these through Owner. Class and object
 * parameters first run the common checks of TBOParam::Validate, then look up what the text names,
 * and the look-up result decides Valid. An object parameter may depend on a class parameter and
 * validates it on demand. Failures go through TBOParams::SetError, which keeps the earliest one,
 * so a follow-up failure does not hide its cause.
 */
#include "Client/automation/ComRequestEvaluatorParams.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/ADOSQLDirect.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/automation/Result.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/model/Model.h"

namespace {

using automation::Ptr;

// The attribute names under which the response keeps its error. SetError reads and restores the
// first error through them, so they must match the names the response's own setError writes.
const QString kErrorCode = QStringLiteral("errorcode");
const QString kErrorMessage = QStringLiteral("errormessage");

// Allowed values are compared as texts with the Latin letters folded; other letters must match as
// they are.
QString FoldLatin(const QString& text) {
    // Works on a copy and shifts just A to Z, so "GET" becomes "get" while a Cyrillic capital
    // stays a capital and must match exactly.
    QString out = text;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return out;
}

QString u(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

// --- TBOParam ---

TBOParam::TBOParam(TBOParams* owner, const QString& name, quint8 flags, quint8 valueType)
    : Owner(owner), Name(name), ValueType(valueType), Flags(flags) {
    // Default gets the type of the parameter, so an omitted optional number reads as 0, a boolean
    // as false and a text as empty unless the topic assigns another Default before validation.
    switch (valueType) {
    case vtInteger:
    case vtFloat:
        Default = 0;
        break;
    case vtBoolean:
        Default = false;
        break;
    default:
        Default = QString();
        break;
    }
}

void TBOParam::SetRequired(bool required) {
    // Touches the required bit alone: flags 3 (required, empty text allowed) become 2 when
    // required is false.
    Flags = required ? (Flags | pfRequired) : (Flags & ~pfRequired);
}

void TBOParam::SetColumn(const osys::ClassInfo* cls, const QString& member) {
    const osys::MemberInfo* m = cls ? cls->findMember(member) : nullptr;
    const int width = m ? m->textWidth() : 0;
    // Keeps the narrowest width over repeated calls: widths 50, 30 and 80 leave MaxLength at 30.
    // An unknown class or member, or a member without a text width, gives 0 and sets no limit.
    if (width > 0 && (MaxLength == 0 || width < MaxLength))
        MaxLength = width;
}

bool TBOParam::Exists() const {
    return Owner->Request()->attributes()->exists(Name);
}

bool TBOParam::Validate() {
    // A parameter that failed before goes through the checks again, while a valid one keeps its
    // Value.
    if (!Valid) {
        Valid = true;
        const auto& request = Owner->Request();
        if (!Exists()) {
            if (Required()) {
                Owner->SetError(
                    comerr::AttributeMissing,
                    FormatComRequestError(u(comerr::kAttributeMissing), {Owner->RequestName(), Name}));
                Valid = false;
            } else {
                // The default then stands in the request like a value the caller sent.
                const Ptr<trelmo::IBOAttribute> a = request->attributes()->add(Name, QString());
                // Written with the setter of the parameter's type, because the read below fetches
                // the attribute with the matching getter. The default therefore passes the same
                // checks as a sent value, the allowed values included.
                switch (ValueType) {
                case vtInteger:
                    a->setAsInteger(Default.toInt());
                    break;
                case vtFloat:
                    a->setAsFloat(Default.toDouble());
                    break;
                case vtBoolean:
                    a->setAsBoolean(Default.toBool());
                    break;
                default:
                    a->setValue(Default.toString());
                    break;
                }
            }
        }
        if (Valid) {
            // The typed getters report text that cannot be converted by throwing. The error is
            // turned into BadType here, so it does not leave Validate.
            try {
                const Ptr<trelmo::IBOAttribute> a = request->attribute(Name);
                switch (ValueType) {
                case vtInteger:
                    Value = a->asInteger();
                    break;
                case vtFloat:
                    Value = a->asFloat();
                    break;
                case vtBoolean:
                    Value = a->asBoolean();
                    break;
                default:
                    Value = a->value();
                    break;
                }
            } catch (const automation::Error&) {
                Owner->SetError(comerr::BadType, u(comerr::kBadType));
                Valid = false;
            }
        }
        // Marks a value that was read but not accepted. Missing and wrongly typed attributes have
        // reported their own error by now; the three value checks below share the one BadValue
        // error at the end.
        bool refused = false;
        if (Valid && !AllowedValues.isEmpty()) {
            const QString value = FoldLatin(Value.toString());
            // Refused until a listed value matches. Both sides are compared as folded text, but
            // Value keeps the caller's spelling, so a topic that compares it later must fold the
            // case itself.
            Valid = false;
            for (const QVariant& allowed : AllowedValues) {
                if (FoldLatin(allowed.toString()) == value) {
                    Valid = true;
                    break;
                }
            }
            refused = !Valid;
        }
        // A required text of blanks alone, such as three spaces, is refused unless
        // pfEmptyTextAllowed is set. An optional text may be blank.
        if (Valid && ValueType == vtText && Required() && !(Flags & pfEmptyTextAllowed)) {
            Valid = !Value.toString().trimmed().isEmpty();
            refused = !Valid;
        }
        // Applies to optional texts too. With MaxLength 30 a text of 30 characters passes and one
        // of 31 is refused.
        if (Valid && ValueType == vtText && MaxLength > 0 && osys::charCount(Value.toString()) > MaxLength) {
            Valid = false;
            refused = true;
        }
        if (refused)
            Owner->SetError(
                comerr::BadValue,
                FormatComRequestError(u(comerr::kBadValue), {Owner->RequestName(), Value.toString(), Name}));
    }
    Validated = true;
    return Valid;
}

// --- TBOParamClass ---

TBOParamClass::TBOParamClass(TBOParams* owner, const QString& name)
    : TBOParam(owner, name, pfRequired, vtText) {}

void TBOParamClass::AddAllowedClass(const osys::ClassInfo* cls) {
    // A null class is ignored, so AddClass with no allowed class leaves the list empty, which
    // Validate reads as any class.
    if (cls && std::find(AllowedClasses.begin(), AllowedClasses.end(), cls) == AllowedClasses.end())
        AllowedClasses.push_back(cls);
}

bool TBOParamClass::Validate() {
    // The common checks run for their errors and the read; the class look-up alone decides.
    TBOParam::Validate();
    // Drops the verdict of the common checks. If the attribute was missing, its error is already
    // in the response and SetError keeps it over the class error that follows.
    Valid = false;
    const QString name = Value.toString();
    FoundClass = nullptr;
    TObjectSpace* space = Owner->ObjectSpace();
    // Without an object space or its persistence there is no look-up, and the name is then treated
    // like an unknown class.
    if (osys::persist::Persistence* persistence = space ? space->SystemPersistence() : nullptr)
        FoundClass = GetSystemClassType(*persistence, name);
    if (FoundClass) {
        // An empty list accepts the class at once; otherwise one listed class that the found class
        // equals or derives from is enough.
        Valid = AllowedClasses.empty();
        for (const osys::ClassInfo* allowed : AllowedClasses)
            Valid = Valid || FoundClass->isA(allowed);
        if (!Valid)
            Owner->SetError(comerr::BadClass, FormatComRequestError(u(comerr::kClassNotAllowed), {name}));
    } else if (Required()) {
        Owner->SetError(comerr::BadClass, FormatComRequestError(u(comerr::kClassUnknown), {name}));
    } else {
        // Reached after SetRequired(false): the parameter passes with FoundClass null, so whoever
        // reads it must expect none.
        Valid = true;
    }
    Validated = true;
    return Valid;
}

// --- TBOParamObject ---

TBOParamObject::TBOParamObject(TBOParams* owner, const QString& name)
    : TBOParam(owner, name, pfRequired, vtText) {}

void TBOParamObject::SetClassParam(TBOParamClass* param) {
    classParam_ = param;
    fixedClass_ = nullptr;
    className_.clear();
}

void TBOParamObject::SetClass(const osys::ClassInfo* cls) {
    classParam_ = nullptr;
    fixedClass_ = cls;
    className_.clear();
}

void TBOParamObject::SetClassName(const QString& className) {
    classParam_ = nullptr;
    fixedClass_ = nullptr;
    className_ = className;
}

// Settles the class name, looks the key up under it and then checks that the object fits the
// binding. The result of the common checks serves for Value and for their errors; Valid is decided
// anew at the end.
bool TBOParamObject::Validate() {
    TBOParam::Validate();
    QString cls;
    if (!className_.isEmpty()) {
        cls = className_;
    } else if (classParam_) {
        // The class parameter may stand later in the list, so it is validated here when that has
        // not happened yet. Testing Validated and not Valid avoids a second run from here after a
        // failure.
        if (!classParam_->Validated)
            classParam_->Validate();
        cls = classParam_->Value.toString();
    } else if (fixedClass_) {
        // The code class's name without its "T".
        cls = fixedClass_->expressionName();
    }
    const QString key = Value.toString();
    FoundObject = nullptr;
    // With no class name or no key there is nothing to look up. A missing required key comes here
    // as an empty text and ends as not found, behind the earlier error for the missing attribute.
    if (!cls.isEmpty() && !key.isEmpty())
        FoundObject = FindObjectByKey(Owner->BoldSystem(), cls, key);
    // A key names an object of the bound class or of a class derived from it: the topics work on
    // what they declared, whatever class the key's object really has. An object the session has not
    // saved yet (a dialog still open on it) is not in the file: no client sees it before it is.
    const osys::ClassInfo* bound = BoundClass();
    if (FoundObject && (!bound || !FoundObject->classInfo()->isA(bound) || !HeldByTheFile(FoundObject)))
        FoundObject = nullptr;
    // An optional parameter may be left out or empty; a key it was given must name an object.
    Valid = FoundObject || (!Required() && key.isEmpty());
    // The message quotes the class name as bound and the key as sent, even when the class itself
    // could not be found.
    if (!Valid)
        Owner->SetError(comerr::ObjectNotFound,
                        FormatComRequestError(u(comerr::kObjectNotFound), {cls, key}));
    Validated = true;
    return Valid;
}

// Null when the class parameter found no class, when the name is not in the model or when nothing
// is bound. Validate refuses a found object in that case, since its class cannot be checked.
const osys::ClassInfo* TBOParamObject::BoundClass() const {
    if (fixedClass_)
        return fixedClass_;
    if (classParam_)
        return classParam_->FoundClass;
    osys::ObjectSpace* system = Owner->BoldSystem();
    return system && !className_.isEmpty() ? system->model().findClass(className_) : nullptr;
}

// For a topic that finds after validation that it cannot work with the object. An error already in
// the response stays there.
void TBOParamObject::Refuse() {
    FoundObject = nullptr;
    Valid = false;
    Owner->SetError(comerr::ObjectNotFound,
                    FormatComRequestError(u(comerr::kObjectNotFound), {BoundClassName(), Value.toString()}));
}

// Gives the name as text and not from the found class, so the message can still name a class that
// the look-up did not know.
QString TBOParamObject::BoundClassName() const {
    if (!className_.isEmpty())
        return className_;
    if (classParam_)
        return classParam_->Value.toString();
    return fixedClass_ ? fixedClass_->expressionName() : QString();
}

// --- TBOParams ---

TBOParams::TBOParams(TObjectSpace* objectSpace, Ptr<trelmo::IBOResponse> response,
                     Ptr<trelmo::IBORequest> request)
    : objectSpace_(objectSpace), response_(std::move(response)), request_(std::move(request)) {}

TBOParams::~TBOParams() = default;

void TBOParams::Clear() {
    // Destroys the parameters, so pointers returned earlier by the Add methods must not be used
    // afterwards.
    items_.clear();
}

TBOParam* TBOParams::Add(const QString& name, quint8 flags, quint8 valueType) {
    // The list holds each parameter through its own pointer, so the returned address stays good
    // when later additions make the vector grow.
    return append(std::make_unique<TBOParam>(this, name, flags, valueType));
}

TBOParamClass* TBOParams::AddClass(const osys::ClassInfo* allowedClass, const QString& name) {
    TBOParamClass* p = append(std::make_unique<TBOParamClass>(this, name));
    p->AddAllowedClass(allowedClass);
    return p;
}

TBOParamObject* TBOParams::AddObject(TBOParamClass* classParam, const QString& name) {
    TBOParamObject* p = append(std::make_unique<TBOParamObject>(this, name));
    p->SetClassParam(classParam);
    return p;
}

TBOParamObject* TBOParams::AddObjectOfClass(const osys::ClassInfo* cls, const QString& name) {
    TBOParamObject* p = append(std::make_unique<TBOParamObject>(this, name));
    p->SetClass(cls);
    return p;
}

TBOParamObject* TBOParams::AddObjectAt(int index, const QString& name) {
    // A bad index or a parameter of another kind casts to null and leaves the new parameter
    // unbound; it then finds no object, whatever key is sent.
    return AddObject(dynamic_cast<TBOParamClass*>(Items(index)), name);
}

TBOParam* TBOParams::AddClient() {
    return Add(QStringLiteral("Client"), TBOParam::pfRequired, TBOParam::vtInteger);
}

TBOParam* TBOParams::Items(int index) const {
    // An index outside the list gives null, which ObjectAt, ClassAt and AddObjectAt rely on
    // instead of testing the range themselves.
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

osys::Object* TBOParams::ObjectAt(int index) const {
    auto* p = dynamic_cast<TBOParamObject*>(Items(index));
    return p ? p->FoundObject : nullptr;
}

const osys::ClassInfo* TBOParams::ClassAt(int index) const {
    auto* p = dynamic_cast<TBOParamClass*>(Items(index));
    return p ? p->FoundClass : nullptr;
}

bool TBOParams::ValidateAll() {
    for (const auto& p : items_)
        if (!p->Validate())
            return false;
    return true;
}

// Runs no checks and just reads the flags. After ValidateAll stopped early, the parameters it did
// not reach still count as not valid. An empty list is valid.
bool TBOParams::AllValid() const {
    for (const auto& p : items_)
        if (!p->Valid)
            return false;
    return true;
}

void TBOParams::SetError(int code, const QString& text) {
    if (code == 0)
        return;
    // The response's own set-error replaces an earlier error; the first is put back afterwards.
    const Ptr<trelmo::IBOAttributeCollection> attrs = response_->attributes();
    const Ptr<trelmo::IBOAttribute> oldCode = attrs->find(kErrorCode);
    // An empty code or the text "0" counts as no error, so a response that merely carries a
    // cleared code takes the new one.
    const bool hadError = oldCode && !oldCode->value().isEmpty() && oldCode->value() != QLatin1String("0");
    QString keptCode, keptMessage;
    if (hadError) {
        keptCode = oldCode->value();
        const Ptr<trelmo::IBOAttribute> oldMessage = attrs->find(kErrorMessage);
        keptMessage = oldMessage ? oldMessage->value() : QString();
    }
    // The response's setError still runs for a second error, then code and message are both put
    // back. After a missing class attribute, for example, the AttributeMissing pair survives the
    // BadClass report that follows it.
    response_->setError(code, text);
    if (hadError) {
        attrs->byName(kErrorCode)->setValue(keptCode);
        attrs->byName(kErrorMessage)->setValue(keptMessage);
    }
}

QString TBOParams::RequestName() const {
    return request_->topic();
}

osys::ObjectSpace* TBOParams::BoldSystem() const {
    return objectSpace_ ? objectSpace_->GetSystem() : nullptr;
}
