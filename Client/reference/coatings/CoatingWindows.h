#pragma once

// The kinds of coating: the wizard of a kind, the catalogue window "Виды покрытий" over the tree of
// coating groups and kinds, and the list of the vodudorud and groups a kind is assigned to, which is
// also the confirmation before a kind is deleted.

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/reference/wizard/TreeWindowParts.h"

#include <QPointer>
#include <memory>

class QAction;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class TAbsTreeElementCutPasteManager;
class TcxBoldTreeView;
class TCoating;

// ---- The wizard ----

// Help: 814, 815 and 816 for the three steps of a new kind, 817 for any other step; 819 otherwise.
int CoatingWizardHelpContext(bool inserting, int stepIndex);

// The steps "Основные сведения" (name and group), "Описание" and "Шаблон обозначения" (the schema of
// the kind's pattern, read-only, and "Настроить"), then the summary when inserting.
class TfrmCoatingWizard : public TfrmTreeLeafWizard {
    Q_OBJECT
public:
    explicit TfrmCoatingWizard(QWidget* parent = nullptr);

    void SetRootObject(osys::Object* object) override;
    TCoating* Kind() const;
    // Shows the schema of the kind's pattern.
    void ShowSchema();
    // The summary: "Основные параметры" with the trimmed name and the schema.
    void FillSummary(TqorWizard* driver);

    QTabWidget* pcMain = nullptr; // the first step's tab "Общие атрибуты" with the name and the group
    QWidget* pnPattern = nullptr;
    QLineEdit* edSchema = nullptr;
    QPushButton* btnSetup = nullptr;

private:
    void PutFieldsOnTab();
    void Setup();
};

// A new kind in params.Parent (a group, or a kind whose group takes it) in insert mode, else an edit of
// the kind or the information on it. Answers the kind after OK, none otherwise.
TCoating* NewCoatingKind(TObjectSpace* space, osys::Object* parentOrKind, const TNewObjectParams& params);

// ---- The list of the objects with a kind ----

// "Объекты с указанным покрытием" (help 823), or "Удаление объекта" (help 818) whose "O&K" deletes the
// kind with its assignments.
class TfrmCoatingAssignedToObjects : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmCoatingAssignedToObjects(TCoating* kind, bool deleteMode, QWidget* parent = nullptr);
    ~TfrmCoatingAssignedToObjects() override;

    // The objects listed, in list order.
    const std::vector<osys::Object*>& Objects() const { return objects_; }
    osys::Object* FocusedObject() const;

    QTreeWidget* tvObjects;
    QStatusBar* StatusBar;
    QAction* ActionInform;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateActions();
    void DeleteKind();

    TCoating* kind_;
    bool deleteMode_;
    std::vector<osys::Object*> objects_;
};

// The objects the kind is assigned to, each once, by display text.
std::vector<osys::Object*> CoatingAssignedObjects(TCoating* kind);
// In delete mode answers whether the kind was deleted. An unassigned kind shows no window: the delete
// question (delete mode) or the message "Нет объектов с указанным покрытием.".
bool ShowCoatingAssignedObjects(TCoating* kind, bool deleteMode);

// ---- The catalogue window ----

// "Виды покрытий" (help 820): one instance, kept until it is destroyed. Editable, one undo block spans
// the visit: "O&K" keeps what was done in it, closing otherwise drops it after the discard question.
class TfrmCoatingManager : public TTreeWindowForm {
    Q_OBJECT
public:
    explicit TfrmCoatingManager(QWidget* parent = nullptr);
    ~TfrmCoatingManager() override;

    // Binds the space (the cut-and-paste manager follows it) and the mode for the next showing.
    void Reuse(TObjectSpace* space, bool editable);
    // The modal visit.
    void Execute();
    bool Editable() const { return editable_; }
    bool Accepted() const { return accepted_; }
    osys::Object* FocusedElement() const;
    TCoating* FocusedKind() const;
    bool Locate(osys::Object* element);
    void UpdateActions();
    TAbsTreeElementCutPasteManager* CutPaste() const { return cutPaste_.get(); }

    TcxBoldTreeView* tvCoatings;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QAction *ActionNewGroup, *ActionNewKind, *ActionEdit, *ActionDelete, *ActionCut, *ActionPaste;
    QAction *ActionInform, *ActionObjects, *ActionCollapse, *ActionShowToolbar, *ActionShowDescription;
    QAction *ActionSearchPanel, *ActionExit;

    void done(int result) override;

private:
    void FocusChanged();
    void NewGroup();
    void NewKind();
    void Edit();
    void Delete();
    void Cut();
    void Paste();
    void DoubleClicked();

    bool editable_ = false;
    bool accepted_ = false;
    std::unique_ptr<TAbsTreeElementCutPasteManager> cutPaste_;
};

// Shows the catalogue window modally, made on first use and reused while it lives.
void ShowCoatingManager(TObjectSpace* space, bool editable);
// The live window; none before the first use or once it was destroyed.
TfrmCoatingManager* CoatingManagerInstance();

// Start-up (tests too): the editor dispatch opens coating kinds in the wizard; the window services get
// the catalogue window.
void RegisterCoatingWindows();
