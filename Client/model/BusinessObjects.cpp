// What every business object shares: the flag word of screens and tools, the steps of creation,
// deletion, saving and change (the last three handed to the hook managers), and the identity texts.
#include "Client/base/HookManagers.h"
#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/ModelSlots.h"
#include "Client/model/designations/Designations.h"

namespace {

const QString ZeroHash = QStringLiteral("0000000000000000");

// The objectID of the object at the end of a link; empty when the link is empty, so a key of an
// incomplete object is short rather than a crash.
template <class T> QString objectIdOf(const T* o) {
    return o ? o->GetObjectID() : QString();
}

QString derivedIdOf(const TBusinessClassesRoot* o) {
    return o ? o->DerivedObjectID() : QString();
}

// A new pattern in the owner's space, linked as the owner's own.
void makeOwnPattern(TPropHavingObject* owner) {
    auto* pattern = static_cast<TDesignationPattern*>(
        owner->space().create(QString::fromUtf8(TDesignationPattern::ClassName)));
    pattern->SetOwner(owner);
}

} // namespace

qint32 TBusinessClassesRoot::TmpFlagOn(qint32 value) {
    SetTmpOptions(GetTmpOptions() | value);
    return GetTmpOptions();
}

bool TBusinessClassesRoot::GetTmpFlag(qint32 value) const {
    return (GetTmpOptions() & value) != 0;
}

qint32 TBusinessClassesRoot::TmpFlagOff(qint32 value) {
    SetTmpOptions(GetTmpOptions() & ~value);
    return GetTmpOptions();
}

qint32 TBusinessClassesRoot::SetTmpFlag(qint32 flag, bool on) {
    return on ? TmpFlagOn(flag) : TmpFlagOff(flag);
}

qint32 TBusinessClassesRoot::InvertTmpFlag(qint32 value) {
    return SetTmpFlag(value, !GetTmpFlag(value));
}

bool TBusinessClassesRoot::RunUpdate(const TDialogSettings* settings) {
    const auto& edit = ModelSlots().EditObject;
    return edit ? edit(this, settings) : false;
}

void TBusinessClassesRoot::RunInform(const TDialogSettings* settings) {
    if (const auto& show = ModelSlots().ShowObjectInfo)
        show(this, settings);
}

QString TBusinessClassesRoot::GetDescriptionAsText() {
    return GetDescriptionPlainText(this);
}

bool TBusinessClassesRoot::CanRunInform() const {
    return dynamic_cast<const TIDAbleObject*>(this) || dynamic_cast<const TClassificationLeaf*>(this) ||
           dynamic_cast<const TClassificationNode*>(this) || dynamic_cast<const TDesignationPattern*>(this) ||
           dynamic_cast<const TCompositePart*>(this) || dynamic_cast<const TPropValue*>(this) ||
           dynamic_cast<const TCodificationObject*>(this) || dynamic_cast<const TAdmElement*>(this) ||
           dynamic_cast<const TCoatingEx*>(this) || dynamic_cast<const TBinding1C*>(this);
}

QString TBusinessClassesRoot::DerivedObjectID() const {
    return {};
}

void TBusinessClassesRoot::toXML(TXMLElement&, qint32) const {}

void TBusinessClassesRoot::prepareDelete() {
    osys::Object::prepareDelete();
    PrepareDeleteHooks().Notify(this);
}

void TBusinessClassesRoot::prepareUpdate() {
    osys::Object::prepareUpdate();
    PrepareUpdateHooks().Notify(this);
}

void TBusinessClassesRoot::receiveEventFromOwned(const osys::MemberInfo* member, osys::EventKind event) {
    osys::Object::receiveEventFromOwned(member, event);
    ReceiveEventFromOwnerHooks().Notify(this, member, event);
}

void TPropHavingObject::completeCreate() {
    TSelectedAbleObject::completeCreate();
    SetOptions(0);
}

void TIDAbleObject::completeCreate() {
    TPropHavingObject::completeCreate();
    if (dynamic_cast<TActionProxy*>(this))
        return;
    if (!GetObjectID().startsWith(QLatin1Char('V')))
        SetObjectID(CreateGUIDName());
}

void TAbsTreeElement::completeCreate() {
    TNameAbleObject::completeCreate();
    SetHashA(ZeroHash);
    SetHashR(ZeroHash);
    SetHashP(ZeroHash);
}

void TDescription::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    SetHashA(ZeroHash);
}

void TGOST::completeCreate() {
    TNameAbleObject::completeCreate();
    SetHashA(ZeroHash);
    SetHashP(ZeroHash);
    SetHashR(ZeroHash);
}

// A TU document comes with the pattern its instances' names are built from.
void TGOST_TU::completeCreate() {
    TGOST_Proxy::completeCreate();
    makeOwnPattern(this);
}

void TCouple::completeCreate() {
    TAbsCouple::completeCreate();
    SetHashP(ZeroHash);
}

void TCoatingEx::completeCreate() {
    TAbsCouple::completeCreate();
    SetHashP(ZeroHash);
}

// A new gluing allows: abilityArea true keeps options 0.
void TGluing::completeCreate() {
    TAbsCouple::completeCreate();
    SetAbilityArea(true);
    SetHashA(ZeroHash);
    SetHashP(ZeroHash);
}

void TCoating::completeCreate() {
    TAbsTreeLeaf::completeCreate();
    makeOwnPattern(this);
}

// isNew is held only in memory: an element read from the database is not new.
void TAdmElement::completeCreate() {
    TSelectedAbleObject::completeCreate();
    SetObjectID(CreateGUIDName());
    SetIsNew(true);
}

void TAdmCategory::completeCreate() {
    TAdmElement::completeCreate();
    SetChecked(false);
}

// A new template: range type 1, view type 16, only applicable objects, vodudorud included.
void TReportTemplate::completeCreate() {
    TIDAbleObject::completeCreate();
    makeOwnPattern(this);
    SetOptions(785);
    SetHashA(ZeroHash);
}

// Every composite link holds its content twice: as composition (kind 0) and as recipe (kind 1).
void TComposite::completeCreate() {
    TPropHavingObject::completeCreate();
    SetHashA(ZeroHash);
    TCompositePartList parts = GetParts();
    parts.AddNew()->SetKind(0);
    parts.AddNew()->SetKind(1);
}

void TCompositePart::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    SetIsUnknown(true);
}

// A new pattern shows that it still has to be set up: one text field, the leading prefix dropped,
// empty sizes hidden.
void TDesignationPattern::completeCreate() {
    TSelectedAbleObject::completeCreate();
    SetDeleteLeadingPrefix(true);
    SetHideEmptySizes(true);
    auto* field = static_cast<TFieldDef*>(space().create(QString::fromUtf8(TFieldDef::ClassName)));
    field->SetDesignationPattern(this);
    field->SetAlignment(0);
    field->SetBasedOn(nullptr);
    field->SetNumb(0);
    field->SetNativeNumb(0);
    field->SetExpression(UnsetPatternText());
    EnsureHashes();
}

void TFieldDef::completeCreate() {
    TBusinessClassesRoot::completeCreate();
    SetFieldType(3);
    SetExpression(QString());
}

// The one setter of `code` for every named class that has the member (materials, sortament
// instances, property definitions): this declaration keeps the generated setters out, so it must
// write the member of whichever of these classes it is called on.
void TNameAbleObject::SetCode(const QString& code) {
    const osys::MemberInfo* member = findMember(QStringLiteral("code"));
    if (!member || !member->isAttribute() || member->isDerived())
        return;
    const QString trimmed = code.trimmed();
    if (getString(member->index) != trimmed)
        setString(member->index, trimmed);
}

// Identity texts (DerivedObjectID).

QString TIDAbleObject::DerivedObjectID() const {
    return GetObjectID();
}

QString TGOST::DerivedObjectID() const {
    return GetName().toUpper();
}

QString TPropDefDomain::DerivedObjectID() const {
    return GetObjectID();
}

QString TAdmElement::DerivedObjectID() const {
    return GetObjectID();
}

QString TClassificationElement::DerivedObjectID() const {
    return GetObjectID();
}

QString TCodificationAttributeItem::DerivedObjectID() const {
    return GetObjectID();
}

QString TMeasurementElement::DerivedObjectID() const {
    return GetId();
}

QString TBinding1C::DerivedObjectID() const {
    return GetCode();
}

QString TDesignationPattern::DerivedObjectID() const {
    return derivedIdOf(GetOwner());
}

QString TFieldDef::DerivedObjectID() const {
    const TDesignationPattern* pattern = GetDesignationPattern();
    return derivedIdOf(pattern ? pattern->GetOwner() : nullptr) + QString::number(GetFieldType()) +
           (GetFieldType() == 1 ? objectIdOf(GetPropDef()) : GetExpression());
}

QString TCompositePart::DerivedObjectID() const {
    return derivedIdOf(GetComposite()) + QString::number(GetKind());
}

QString THavingCategory::DerivedObjectID() const {
    return objectIdOf(GetAdmCategory()) + derivedIdOf(GetHavingObject());
}

QString TPropValue::DerivedObjectID() const {
    const TPropHavingObject* owner = GetPropHavingObject();
    QString id = derivedIdOf(owner) + objectIdOf(GetPropDef());
    if (const TContext* context = GetContext())
        id += QLatin1Char('0') + context->GetObjectID();
    if (const auto* coating = dynamic_cast<const TCoatingEx*>(owner)) {
        const TPropDefEnumItem* item = coating->GetEnumItem();
        id += QLatin1Char('1') + (item ? item->GetItemValue().toUpper() : QString());
    }
    return id;
}

QString TReportRange::DerivedObjectID() const {
    return objectIdOf(GetReportTemplate()) + derivedIdOf(GetRangeObject());
}

QString TSortamentPropDef::DerivedObjectID() const {
    return objectIdOf(GetSortament()) + objectIdOf(GetPropDef());
}

QString TSupplierProduct::DerivedObjectID() const {
    return objectIdOf(GetSupplier()) + objectIdOf(GetProduct());
}

QString TPropDefEnumItem::DerivedObjectID() const {
    return objectIdOf(GetPropDef()) + GetItemValue().toUpper();
}

QString TSubstitution::DerivedObjectID() const {
    return objectIdOf(GetSubstitutes()) + objectIdOf(GetSubstitutedby());
}

// The two members in the order of their bytes, so the text does not depend on which one is left.
QString TAbsCouple::DerivedObjectID() const {
    QString a = objectIdOf(GetLeftMember());
    QString b = objectIdOf(GetRightMember());
    if (b.toUtf8() < a.toUtf8())
        std::swap(a, b);
    return a + b;
}

QString TGluing::DerivedObjectID() const {
    return TAbsCouple::DerivedObjectID() + objectIdOf(GetMaterial());
}

QString TComposite::DerivedObjectID() const {
    return objectIdOf(GetCompositeOwners()) + objectIdOf(GetCompositeMembers());
}

QString TSortamentMaterial::DerivedObjectID() const {
    return objectIdOf(GetSortament()) + objectIdOf(GetMaterial());
}

QString TTypoSizeValue::DerivedObjectID() const {
    return objectIdOf(GetSortament()) + GetItemValue().toUpper();
}

QString TCoatingEx::DerivedObjectID() const {
    const TPropDefEnumItem* item = GetEnumItem();
    return derivedIdOf(GetLeftMember()) + objectIdOf(GetCoating()) +
           objectIdOf(item ? item->GetPropDef() : nullptr) +
           (item ? item->GetItemValue().toUpper() : QString());
}

// --- TSelectedAbleObject ---

qint32 TSelectedAbleObject::DefaultContext() {
    return GetObjectLocationKind(this);
}

QString TSelectedAbleObject::DefaultLocation() {
    return GetObjectLocationText(this);
}
