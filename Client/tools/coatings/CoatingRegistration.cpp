#include "Client/model/BusinessClasses.h"
#include "Client/tools/coatings/CoatingMain.h"
#include "Client/tools/coatings/SetCoating.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/ui/EditorDispatch.h"

void RegisterCoatingTools() {
    RegisterEditor(TEditorKind::CoatingAssignment, [](osys::Object* object, const TNewObjectParams&) {
        if (auto* assignment = dynamic_cast<TCoatingEx*>(object))
            ShowSetCoating(FindObjectSpace(object), assignment);
        return static_cast<osys::Object*>(nullptr);
    });
    // The tool from the catalogue window: its commands, and a location of an assignment.
    ClientServices().Coating = [](const TClientServices::TWindowArgs& args) {
        SelectCoatingDialog(ToolSpace(args), args.start, args.apiElements, args.locate, args.owner);
    };
    // The picker for automation clients: no locating in a catalogue window.
    ClientServices().SelectCoating = [](const TClientServices::TWindowArgs& args) -> osys::Object* {
        return SelectCoatingDialog(ToolSpace(args), args.start, args.apiElements, {}, args.owner);
    };
}
