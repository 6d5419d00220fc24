#pragma once

#include "Client/base/DialogTools.h"
#include "Client/base/TracerIntf.h"

#include <QString>
#include <functional>

namespace osys {
class Object;
class ObjectSpace;
struct ClassInfo;
namespace ocl {
class Evaluator;
}
} // namespace osys
class QWidget;
class TObjectSpace;

// What a caller writes with the object a window edits or makes, once the user accepted it.
using TAcceptedProc = std::function<void(osys::Object* object)>;

// The wizard parameter record, shared by the editor dispatch and the wizard driver.
struct TNewObjectParams {
    TDialogSettings Settings{dmInform, nullptr};  // the mode and the caller's data
    const osys::ClassInfo* ObjectClass = nullptr; // the class of the object to create
    osys::Object* Parent = nullptr;               // the parent group
    osys::Object* PropDefDomain = nullptr;        // for property-definition groups
    bool Flag = false;
    QWidget* Tree = nullptr; // the tree view that selects the result
    bool Flag2 = false;
    // Run by the wizard driver after OK inside the window's own block, so that the caller's write is saved
    // with the object or taken back with it when the save is refused (nothing is left for a later save).
    // Editors that are no wizard do not run it.
    TAcceptedProc Accepted;
};

extern const TDialogSettings DialogSettingsInform; // mode information, no pointer
extern const TDialogSettings DialogSettingsNew;
extern const TDialogSettings DialogSettingsEdit;

// The information settings, everything else empty.
void InitNewObjectParams(TNewObjectParams& params);

// The windows the dispatch opens. Each window registers its opener for its row when its unit is
// linked in; the dispatch opens nothing for a row without an opener.
enum class TEditorKind {
    SortamentExWizard,
    MaterialWizard,
    DocumentWizard,
    SortamentWizard,
    SortamentMemberWizard, // shape or processing
    ContextWizard,
    PropDefWizard,
    GroupWizard,
    ClassificationLeafEditor,
    ClassificationNodeEditor,
    CoatingWizard,
    TypoSizesEditor, // the object is the typo-size row (its sortament's editor, on the row) or a sortament
    CodifierWindow,  // the object is the codification object's native object
    CompositePartEditor,
    SupplierWizard,
    PropValueDialog, // information mode; the object is the property value
    DesignationPatternEditor,
    CodifiedObjectInfo,
    CodificationGroupWizard,
    CodificationAttributeWizard,
    CodificationTableWizard,
    CodificationTemplateWizard,
    CodificationTemplateItemWizard, // the parent is the item's template
    CoatingAssignment,
    AdmElementEditor,
};

// Opens the window of a row for an object with the record the dispatch made. Answers the object
// that came back (a wizard's result; the object itself for an editor whose change was accepted), or
// none when the user cancelled.
using TEditorOpener = std::function<osys::Object*(osys::Object* object, const TNewObjectParams& params)>;

// An empty opener removes the row's opener.
void RegisterEditor(TEditorKind kind, TEditorOpener opener);
// Routes the business objects' RunUpdate and RunInform (Client/model/ModelSlots.h) through
// EditObject and ShowObjectInfo; start-up, and every RegisterEditor.
void InstallEditorDispatch();
// The opener registered for a row; empty when none is.
TEditorOpener RegisteredEditor(TEditorKind kind);
// Whether EditObject (edit) or ShowObjectInfo (information) has an opener for the object's row;
// false for an object no row matches.
bool HasEditorFor(osys::Object* object, bool edit);
// Rows asked for while no opener was registered are traced here (none: not traced).
void SetEditorDispatchTracer(ICustomTracerPtr tracer);

// Opens the object's editor; true when the editor reports an accepted change. The settings default
// to edit; `accepted` goes to the editor as TNewObjectParams::Accepted. Never raises.
bool EditObject(osys::Object* object, const TDialogSettings* settings = nullptr,
                const TAcceptedProc& accepted = {});
// Opens the object's information window. The settings default to information. Never raises.
void ShowObjectInfo(osys::Object* object, const TDialogSettings* settings = nullptr);

// The name checks judge what the file holds when they are asked (another session's new object, rename or
// move counts, one it renamed away does not), with this session's unsaved changes; a read the database
// turns down raises (never "none").
// The first leaf ("leafs") of the group whose name equals the name ignoring case, other than the
// excluded object; none for an empty name.
osys::Object* FindLeafByName(const QString& name, osys::Object* group, osys::Object* excluded = nullptr);
// The top group of that name ignoring case: among the parent's child groups when a parent is given;
// else among the property domain's top groups when a domain is given; else among the top groups of
// the class in the space.
osys::Object* FindGroupByName(osys::Object* parent, osys::ObjectSpace* space, const osys::ClassInfo* cls,
                              osys::Object* propDefDomain, const QString& name,
                              osys::Object* excluded = nullptr);
// The first object the member expression gives on the owner whose attribute expression gives the
// value's text ignoring case, other than the excluded object; none for an empty value. Where the
// attribute is a stored text, only the objects the file holds with that value (and this session's
// changes) are taken. The expressions are the caller's code, never user text; an expression that does
// not fit the model ends the search with none, a read the database turns down raises.
osys::Object* FindChildByName(osys::ocl::Evaluator& ocl, const QString& attribute, const QString& value,
                              osys::Object* owner, osys::Object* excluded, const QString& memberExpression);

// A new group or object started from a tree: the record is copied in new mode; without a parent,
// the tree's selected group (or the group of its selected leaf) is the parent and its class the
// class. A parent locked against deletion opens nothing and tells the space (notification 1). The
// group wizard's (or the given wizard's) result is selected in the tree. None when nothing was made.
osys::Object* NewGroupFromTree(TObjectSpace* space, const TNewObjectParams& record);
osys::Object* NewObjectFromTree(TObjectSpace* space, const TEditorOpener& wizard,
                                const TNewObjectParams& record);
