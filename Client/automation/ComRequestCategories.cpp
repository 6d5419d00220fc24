/*
 * Answers two automation requests about object categories. One lets the user choose a category
 * through the picker slot of the window services, the other evaluates the categories of an object
 * the client names; both write what they find into the response's object collection.
 */
#include "Client/automation/ComRequestCategories.h"

#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"

namespace {

class TComRequestSelectAdmCategory : public TComRequestTopic {
public:
    bool OpensWindow() const override { return true; }
    void Execute(TComRequestEvaluator& e) override {
        const auto& picker = ClientServices().SelectAdminCategory;
        if (!picker)
            return SetNotImplemented(e);
        TClientServices::TWindowArgs args;
        args.editing = false;
        // A null result, such as a picker closed without a choice, leaves the reply without
        // objects and sets no error here.
        osys::Object* category = picker(args);
        if (!category)
            return;
        AddReplyObject(e.Response()->objects(), category, NameOf(category));
    }
};

class TComRequestGetAdmCategoriesByObject : public TObjectTopic {
public:
    TComRequestGetAdmCategoriesByObject() : TObjectTopic({"Material", "SortamentEx"}) {}
    void Execute(TComRequestEvaluator& e) override {
        // The base class resolves object_ from the request, limited to the two classes given to
        // its constructor.
        const osys::ObjectList categories =
            EvaluateObjects(e, QStringLiteral("admCategory"), object_->FoundObject);
        for (osys::Object* category : categories)
            WriteObject(category, e.Response()->objects(), {}, nullptr, {}, 0);
    }
};

} // namespace

void RegisterComRequestCategories() {
    RegisterRequestTopic<TComRequestSelectAdmCategory>(QStringLiteral("SelectAdmCategory"));
    RegisterRequestTopic<TComRequestGetAdmCategoriesByObject>(QStringLiteral("GetAdmCategoriesByObject"));
}
