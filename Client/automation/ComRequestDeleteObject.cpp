#include "Client/automation/ComRequestDeleteObject.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestObjectDialog.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"

void TComRequestObjectDelete::Prepare(TComRequestEvaluator& e) {
    TComRequestTopic::Prepare(e);
    TBOParams& p = e.Params();
    TBOParamClass* cls = p.AddClass(nullptr, QStringLiteral("ClassID"));
    object_ = p.AddObject(cls, QStringLiteral("ObjectID"));
}

void TComRequestObjectDelete::Execute(TComRequestEvaluator& e) {
    osys::Object* object = object_->FoundObject;
    const auto refuse = [&e] { SetRequestError(e, deleteobject::Refused, deleteobject::kRefused); };
    if (auto* node = dynamic_cast<TClassificationNode*>(object)) {
        if (node->GetPartsG().Count() || node->GetPartsM().Count()) {
            refuse();
            return;
        }
    }
    const TClientServices& services = ClientServices();
    const bool group = dynamic_cast<TAbsTreeNode*>(object) != nullptr;
    const bool leaf = dynamic_cast<TAbsTreeLeaf*>(object) != nullptr;
    if (group || leaf) {
        const bool filled =
            group ? bool(services.DeleteGroupWithCheck) : bool(services.DeleteObjectWithCheck);
        if (!filled) {
            SetRequestError(e, objectdialog::NotImplemented, objectdialog::kNotImplemented);
            return;
        }
        // The flows lock, check and save or undo by themselves, and show their own refusals; the
        // client still learns that the object stayed.
        // A deleted object is freed once its deletion is saved: it is asked for by its id afterwards.
        const qint32 id = object->id();
        bool deleted = false;
        try {
            deleted = group ? services.DeleteGroupWithCheck(object, 0, {}, nullptr)
                            : services.DeleteObjectWithCheck(object, 1, QString());
        } catch (const std::exception& error) {
            // The object's rows could not be read: the client hears the database's refusal, not that
            // the object stayed for a reason of its own.
            if (IsReadFailure(error))
                throw;
            deleted = false;
        }
        osys::Object* left = id > 0 ? e.BoldSystem()->findById(id) : nullptr;
        if (!deleted || (left && !left->isDeleted()))
            refuse();
        return;
    }
    TRequestChanges changes(e.UndoManager());
    object->deleteObject();
    changes.Commit();
}

void RegisterComRequestDeleteObject() {
    RegisterRequestTopic<TComRequestObjectDelete>(QStringLiteral("ObjectDelete"));
    AddComRequestErrors({{deleteobject::Refused, QString::fromUtf8(deleteobject::kRefused)}});
}
