#include "Client/model/BusinessClasses.h"
#include "Client/tools/coatings/SetCoating.h"
#include "Client/ui/EditorDispatch.h"

void RegisterCoatingTools() {
    RegisterEditor(TEditorKind::CoatingAssignment, [](osys::Object* object, const TNewObjectParams&) {
        if (auto* assignment = dynamic_cast<TCoatingEx*>(object))
            ShowSetCoating(FindObjectSpace(object), assignment);
        return static_cast<osys::Object*>(nullptr);
    });
}
