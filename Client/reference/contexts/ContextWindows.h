#pragma once

// Contexts (they qualify property values): the context wizard, the context picker, the context manager
// ("Контексты" of the catalogue window), the window of the values that use a context and the check
// before a context is deleted.

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/reference/wizard/TreeWindowParts.h"

#include <QPointer>
#include <QSize>
#include <memory>

class QAction;
class QPushButton;
class TAbsTreeElementCutPasteManager;
class TcxBoldTreeView;
class TContext;

// The rights-table rows of context groups and of contexts.
constexpr int kContextGroupRightsRow = 37;
constexpr int kContextRightsRow = 38;

// ---- The wizard ----

// Minimum size: at 96 dots per inch 450 wide, 400 high inserting, else 330; at other resolutions 400
// wide, 400 high inserting, else 365.
QSize ContextWizardMinSize(int dpi, bool inserting);
// Help: 14 when inserting, 714 otherwise.
int ContextWizardHelpContext(bool inserting);

class TfrmContextWizard : public TfrmTreeLeafWizard {
    Q_OBJECT
public:
    explicit TfrmContextWizard(QWidget* parent = nullptr);
};

// Creates (no context: insert mode under params.Parent), edits or shows a context; the name list offers
// the contexts' names and a name another context of the chosen group has (ignoring letter case) is
// refused. Answers the context after OK, none otherwise.
TContext* ShowContextWizard(TObjectSpace* space, TContext* context, const TNewObjectParams& params);

// ---- The tree windows ----

// What the picker and the manager share: the tree of the context groups with the read-only description
// of the focused element beside it ("Описание" and "Панель инструментов" under "Вид"), the creation of
// groups and contexts, "Подробнее...", "Объекты с указанным контекстом", "Свернуть дерево" and the
// quick-find panel (tree kind 9, option 16).
class TfrmContextTree : public TTreeWindowForm {
    Q_OBJECT
public:
    TfrmContextTree(const QString& objectName, QWidget* parent = nullptr);
    ~TfrmContextTree() override;

    // Binds the tree and the description to the space.
    void BindSpace(TObjectSpace* space);
    osys::Object* FocusedElement() const;
    TContext* FocusedContext() const;
    bool Locate(osys::Object* element);
    virtual void UpdateActions();

    TcxBoldTreeView* tvContexts;
    QAction* ActionNewGroup;
    QAction* ActionNewContext;
    QAction* ActionInform;
    QAction* ActionObjects;
    QAction* ActionCollapse;
    QAction* ActionSearchPanel;
    QAction* ActionShowDescription;
    QAction* ActionShowToolbar;

protected:
    // commit: committed to the base block at once and unlocked after (the picker).
    void NewGroup(bool commit);
    void NewContext(bool commit);
    void ShowObjects(bool editable);
    virtual void DoubleClicked() {}
    // The description follows the focused element and the actions are updated.
    void FocusChanged();
};

// "Контексты": the picker (help 15; frees itself with its call).
class TfrmSelectContext : public TfrmContextTree {
    Q_OBJECT
public:
    TfrmSelectContext(TObjectSpace* space, bool withCreation, QWidget* parent = nullptr);
    void UpdateActions() override;

    QAction* ActionSelect;
    QPushButton* btnSelect;
    QPushButton* btnClose;

protected:
    void DoubleClicked() override;

private:
    bool withCreation_;
};

// The chosen context, or `current` when the picker was closed without choosing.
TContext* ShowSelectContext(TObjectSpace* space, TContext* current, bool withCreation);

// "Контексты": the manager, one instance kept until it is destroyed (help 15).
class TfrmContextManager : public TfrmContextTree, public ITrackedForm {
    Q_OBJECT
public:
    explicit TfrmContextManager(QWidget* parent = nullptr);
    ~TfrmContextManager() override;

    // Takes the space and the mode for the next showing.
    void Reuse(TObjectSpace* space, bool editable);
    bool Editable() const { return editable_; }
    void UpdateActions() override;
    // A close request with code 1 switches to view mode.
    void TrackedFormNotify(quint8 code) override;

    QAction* ActionEdit;
    QAction* ActionDelete;
    QAction* ActionCut;
    QAction* ActionPaste;
    QPushButton* btnClose;

protected:
    void DoubleClicked() override;

private:
    bool CanEdit(osys::Object* element) const;
    bool CanDelete(osys::Object* element) const;
    void Edit();
    void Delete();
    void Cut();
    void Paste();

    bool editable_ = false;
    std::unique_ptr<TAbsTreeElementCutPasteManager> cutPaste_;
};

// Shows the manager modally, made on first use and reused while it lives.
void ShowContextManager(TObjectSpace* space, bool editable);
// The live manager; none before the first use or once it was destroyed.
TfrmContextManager* ContextManagerInstance();

// ---- Deleting and the values of a context ----

// True when the user agrees to delete the context (the caller deletes it): the values that use it, in
// "Свойства объектов" and "Свойства пар объектов" (tabs shown only when both have rows), or the standard
// delete question when none does. A missing or deleted context gives false.
bool CanDeleteContext(TContext* context);

// Start-up (tests too): the editor dispatch opens contexts in the wizard; the catalogue window gets the
// manager and the window services the picker.
void RegisterContextWindows();
