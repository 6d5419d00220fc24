// What the category windows serve the catalogue window and the editor dispatch.
#include "Client/base/DialogTools.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/categories/AdminCategories.h"
#include "Client/tools/categories/AdminCategoryAll.h"
#include "Client/tools/categories/AdminCategoryAssign.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/ui/EditorDispatch.h"

// Connects the category windows to their callers: the service slots are filled with lambdas, and
// the element editor is registered with the editor dispatch. Each slot gets its space from
// ToolSpace and passes on the window arguments it needs.
void RegisterCategoryTools() {
    TClientServices& services = ClientServices();
    services.AdminCategoryAll = [](const TClientServices::TWindowArgs& args) {
        SelectAdminCategory(ToolSpace(args), args.editing, false, args.locate, args.owner);
    };
    // Editing is fixed to false and no element is located, so args.editing and args.locate have no
    // effect on this slot.
    services.SelectAdminCategory = [](const TClientServices::TWindowArgs& args) -> osys::Object* {
        return SelectAdminCategory(ToolSpace(args), false, true, {}, args.owner);
    };
    services.CategoriesManager = [](const TClientServices::TWindowArgs& args) {
        return AssignCategoriesToElement(ToolSpace(args), args.start, args.editing, args.owner);
    };
    services.AssignCategoriesToList = [](const std::vector<osys::Object*>& objects,
                                         const TClientServices::TWindowArgs& args) {
        std::vector<TSelectedAbleObject*> list;
        // Objects of other classes are dropped without a message and the rest keep their order:
        // two selectable objects and one other give a list of two.
        for (osys::Object* object : objects)
            if (auto* selectable = dynamic_cast<TSelectedAbleObject*>(object))
                list.push_back(selectable);
        return AssignCategoriesToList(ToolSpace(args), list, args.editing, args.owner);
    };
    services.FilterCategories = [](const TClientServices::TWindowArgs& args) {
        return ShowCategoryFilter(ToolSpace(args), args.owner);
    };
    RegisterEditor(TEditorKind::AdmElementEditor, [](osys::Object* object, const TNewObjectParams& params) {
        auto* element = dynamic_cast<TAdmElement*>(object);
        // The object itself is the success answer; null covers both an object of another class and
        // an editor that returned false.
        return element && EditAdminElement(element, params.Settings.Mode) ? object : nullptr;
    });
}
