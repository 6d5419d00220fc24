// The favourites tree: folders named by the user and references that keep an object's location text.
#include "Client/base/UndoManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/ModelSlots.h"

TSelectedAbleObject* TSelElement::asRefObject() {
    auto* reference = dynamic_cast<TSelReference*>(this);
    return reference ? reference->GetRefObject() : nullptr;
}

TSelFolder* TSelElement::AddFolder(const QString& AName) {
    if (AName.isEmpty())
        return nullptr;
    auto* folder = static_cast<TSelFolder*>(space().create(QString::fromUtf8(TSelFolder::ClassName)));
    folder->SetName(AName);
    folder->SetPartOf(this);
    return folder;
}

// The reference joins the block a window has open; with none open no block is made for it.
TSelReference* TSelElement::AddReference(const QString& ALocation) {
    if (ALocation.isEmpty())
        return nullptr;
    const TModelSlots& hooks = ModelSlots();
    osys::Object* target = hooks.LocationTarget ? hooks.LocationTarget(ALocation, &space()) : nullptr;
    TUndoManager* undo = hooks.UndoManagerOf ? hooks.UndoManagerOf(this) : nullptr;
    if (undo)
        undo->BeginNestedChanges();
    auto* reference =
        static_cast<TSelReference*>(space().create(QString::fromUtf8(TSelReference::ClassName)));
    reference->SetRefObject(dynamic_cast<TSelectedAbleObject*>(target));
    reference->SetName(ALocation);
    reference->SetPartOf(this);
    if (undo)
        undo->CommitNestedChanges();
    return reference;
}

// The tab kind is the first character of a location in the plain form; a context-form text starts
// with a letter and has no tab caption.
void TSelReference::DerivePage(osys::DeriveContext& ctx) {
    ctx.subscribe(this, M_name);
    const QString& name = GetName();
    const QChar first = name.isEmpty() ? QChar() : name.at(0);
    const int kind = first >= QLatin1Char('0') && first <= QLatin1Char('9') ? first.unicode() - '0' : -1;
    ctx.setValue(osys::Value::string(LocationTabCaption(kind)));
}
