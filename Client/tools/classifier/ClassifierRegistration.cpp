// What the classifier editors serve the editor dispatch.
#include "Client/model/BusinessClasses.h"
#include "Client/tools/classifier/ClassifierEditors.h"
#include "Client/ui/EditorDispatch.h"

// Registers the group and object editors with the editor dispatch. Both handlers cast the object,
// open the window in the object's own space with the caller's settings, and answer the object for
// success or null otherwise.
void RegisterClassifierTools() {
    RegisterEditor(
        TEditorKind::ClassificationNodeEditor, [](osys::Object* object, const TNewObjectParams& params) {
            auto* node = dynamic_cast<TClassificationNode*>(object);
            return node && ShowClassNodeEditor(FindObjectSpace(object), &params.Settings, node) ? object
                                                                                                : nullptr;
        });
    RegisterEditor(
        TEditorKind::ClassificationLeafEditor, [](osys::Object* object, const TNewObjectParams& params) {
            auto* leaf = dynamic_cast<TClassificationLeaf*>(object);
            // ShowClassLeafEditor returns true whenever it returns, so null here means the object
            // was not a leaf.
            return leaf && ShowClassLeafEditor(FindObjectSpace(object), &params.Settings, leaf) ? object
                                                                                                : nullptr;
        });
}
