#pragma once

// Shapes and processings, the two kinds of sortament member: their common wizard, their pickers and
// the window that explains which sortament instances a change of a sortament's shape touches.

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"

#include <QString>
#include <memory>

class QAction;
class QPushButton;
class QToolBar;
class TcxBoldTreeView;
class TkxSearchBoxBarManager;
namespace osys {
class ObjectList;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// ---- The wizard ----

// The help topic of a step in insert mode (shape or processing): step 0 31 or 25; the summary 931 or
// 929, the properties 930 or 928. 0 elsewhere (the wizard keeps its default, 713 or 712).
int SortamentMemberHelpContext(bool shape, int stepIndex, int stepKind);

class TfrmSortamentMemberWizard : public TfrmTreeLeafWizard {
    Q_OBJECT
public:
    explicit TfrmSortamentMemberWizard(bool shape, QWidget* parent = nullptr);
    void BindDriver(TqorWizard* driver) override;
    osys::Object* Member() const;
    bool IsShape() const { return shape_; }

private:
    bool shape_;
};

// Creates (insert mode: a shape under a shape group, a processing under any other group), edits or
// shows a member; answers it after OK, none otherwise.
osys::Object* ShowSortamentMemberWizard(TObjectSpace* space, osys::Object* member,
                                        const TNewObjectParams& params);

// ---- The pickers ----

// What tells the shape picker from the processing picker.
struct TSortamentMemberKind {
    const char* memberClass;   // "Shape"
    const char* groupClass;    // "ShapeGroup"
    const char* caption;       // "Выбор формы"
    const char* addCaption;    // "Создать новую форму..."
    const char* addActionName; // "ActionAddShape"
    int helpContext;
    int searchKind;
};
extern const TSortamentMemberKind ShapeKind;
extern const TSortamentMemberKind ProcessingKind;

class TfrmSortamentMemberSelect : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmSortamentMemberSelect(TObjectSpace* space, const TSortamentMemberKind& kind, osys::Object* start,
                              QWidget* parent = nullptr);
    ~TfrmSortamentMemberSelect() override;

    // The selected node's object when it is a member (not a group).
    osys::Object* SelectedMember() const;
    bool Locate(osys::Object* element);
    void UpdateActions();

    TcxBoldTreeView* btv;
    QToolBar* tbSearch;
    TkxSearchBoxBarManager* sbSearch;
    QPushButton* btnSelect;
    QPushButton* btnHelp;
    QPushButton* btnCancel;
    QAction* ActionSelect;
    QAction* ActionExit;
    QAction* ActionAddMember; // "ActionAddShape" or "ActionAddProcessing"
    QAction* ActionAddGroup;
    QAction* ActionFullCollapse;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TSortamentMemberKind& kind_;
    osys::Object* start_;
    std::unique_ptr<osys::SystemHandle> system_;
    bool shown_ = false;
};

class TfrmShapeSelect : public TfrmSortamentMemberSelect {
    Q_OBJECT
public:
    TfrmShapeSelect(TObjectSpace* space, osys::Object* start, QWidget* parent = nullptr)
        : TfrmSortamentMemberSelect(space, ShapeKind, start, parent) {}
};

class TfrmProcessingSelect : public TfrmSortamentMemberSelect {
    Q_OBJECT
public:
    TfrmProcessingSelect(TObjectSpace* space, osys::Object* start, QWidget* parent = nullptr)
        : TfrmSortamentMemberSelect(space, ProcessingKind, start, parent) {}
};

// The modal pickers: the chosen member, none on cancel.
osys::Object* SelectShape(TObjectSpace* space, osys::Object* start);
osys::Object* SelectProcessing(TObjectSpace* space, osys::Object* start);

// ---- The shape's dependents ----

class TfrmShapeDependents : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmShapeDependents(osys::Object* shape, osys::Object* sortament, const osys::ObjectList& instances,
                        QWidget* parent = nullptr);
    ~TfrmShapeDependents() override;

    // The object "Подробнее..." opens for the focused node: an element or an instance, a pair's
    // material; none on a header.
    osys::Object* InformObject() const;
    void UpdateActions();
    // The header texts (translated).
    static QString DesignationHeader();
    static QString CodificationHeader();

    TcxBoldTreeView* btv;
    QPushButton* btnExit;
    QAction* ActionInform;
    QAction* ActionCollapseAll;
    QAction* ActionExpandAll;

private:
    // Reads the codification objects of every instance in one pass (the tree's second header reads them).
    void FetchCodificationObjects();

    std::unique_ptr<osys::SystemHandle> system_;
    osys::OclVariables* variables_ = nullptr;
    std::vector<osys::Object*> instances_;
    bool waiting_ = false;
};

// The modal window "Связи объекта" of the shape for the sortament's affected instances.
void ShowShapeDependents(osys::Object* shape, osys::Object* sortament, const osys::ObjectList& instances);

// Start-up (tests too): the editor dispatch opens shapes and processings in the wizard.
void RegisterSortamentMemberWindows();
