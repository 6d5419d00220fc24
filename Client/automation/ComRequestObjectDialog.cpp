/*
 * Opens the information or edit dialog of the object a request names, with settings made from the
 * caller's window. Prepare declares the parameters that Execute and Writes read later, and both
 * registered names lead to the same class.
 */
#include "Client/automation/ComRequestObjectDialog.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/DialogTools.h"
#include "Client/model/BusinessClasses.h"

void TComRequestObjectDialog::Prepare(TComRequestEvaluator& e) {
    TComRequestTopic::Prepare(e);
    TBOParams& p = e.Params();
    TBOParamClass* cls = p.AddClass(nullptr, QStringLiteral("ClassID"));
    object_ = p.AddObject(cls, QStringLiteral("ObjectID"));
    client_ = p.AddClient();
    readOnly_ = p.Add(QStringLiteral("ReadOnly"), 0, TBOParam::vtBoolean);
}

void TComRequestObjectDialog::Execute(TComRequestEvaluator& e) {
    auto* object = dynamic_cast<TBusinessClassesRoot*>(object_->FoundObject);
    // An object of another base class, or one that offers no information dialog, is answered 1010,
    // and that holds for edit mode too.
    if (!object || !object->CanRunInform()) {
        SetRequestError(e, objectdialog::NotImplemented, objectdialog::kNotImplemented);
        return;
    }
    const bool view = readOnly_->Value.toBool();
    TDialogSettings settings = CallerDialogSettings(e, client_->Value.toLongLong(), view ? dmInform : dmEdit);
    TForeignOwnerScope owner(settings.OwnerWindow);
    if (view)
        object->RunInform(&settings);
    else
        object->RunUpdate(&settings);
}

bool TComRequestObjectDialog::Writes() const {
    // Before Prepare has run there is no parameter to ask, and the request then counts as writing.
    return !readOnly_ || !readOnly_->Value.toBool();
}

void RegisterComRequestObjectDialog() {
    RegisterRequestTopic<TComRequestObjectDialog>(QStringLiteral("ObjectDialog"));
    RegisterRequestTopic<TComRequestObjectDialog>(QStringLiteral("ObjectUpdate"));
    // Written as it stands: the clients compare the text.
    AddComRequestErrors(
        {{objectdialog::NotImplemented, QString::fromUtf8(objectdialog::kNotImplemented), true}});
}
