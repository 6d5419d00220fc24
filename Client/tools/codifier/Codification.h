// The codifier window: the tree of codification groups with their templates, the objects coded in a
// group, and the dialog that gives one catalogue object its code; the information window of a coded
// object and the template picker.
#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QPushButton;
class QTimer;
class QToolBar;
class QTreeView;
class QVBoxLayout;
class TcxBoldTreeView;
class TGridEllipsisDelegate;
class TCodificationGroup;
class TCodificationObject;
class TCodificationTemplate;
class TCodificationTemplateItem;
class TNameAbleObject;

namespace osys {
class ExpressionHandle;
class ListHandle;
class Object;
class ObjectListModel;
class ReferenceHandle;
class SystemHandle;
namespace ocl {
class Evaluator;
}
} // namespace osys

// One codification state as the windows show it: the text colour (invalid: the window text colour),
// the status picture (-1: none) and the message (translated when shown).
struct TCodificationIncompleteRec {
    QColor colour;
    int image;
    const char* message;
};
// The five states of CheckTemplateForObject and GetCodificationState, by number.
extern const TCodificationIncompleteRec CodificationStateTable[5];
// The row of a state; a number outside the table shows as state 0.
const TCodificationIncompleteRec& CodificationStateRec(int state);
// Shows a state in a status bar's picture and text (the message translated in the glossary).
void ShowCodificationState(QLabel* image, QLabel* text, int state);

// The group tree both codifier windows show: roots the groups without a parent (those with an empty
// code only when emptyRoots), children the members, both by code then name (byCode) or by name then
// code, the node text in the same order; only incomplete groups while incompletesOnly. The roots come
// from the handle given.
void SetCodificationGroupTree(TcxBoldTreeView* tree, osys::ExpressionHandle* roots, bool byCode,
                              bool incompletesOnly, bool emptyRoots);

// The pieces both codifier windows are made of: the group tree (no header, the codifier's node
// pictures), a read-only grid of whole rows whose columns take their texts' width, and the status bar of
// the state appended to the layout.
TcxBoldTreeView* MakeCodificationGroupTree(QWidget* parent, const char* name);
QTreeView* MakeCodificationGrid(QWidget* parent, const char* name);
void AddCodificationStateBar(QWidget* window, QVBoxLayout* layout, QLabel*& image, QLabel*& text,
                             const char* imageName, const char* textName);
// The first column of an objects grid: the picture the catalogue trees give the row's catalogue object
// (none without one; a codification object shows its catalogue object's).
void SetCodificationObjectPictures(QTreeView* view, osys::ObjectListModel* model);

// Paints a cell's text in the colour the function gives for the row (invalid: as usual).
class TRowColourDelegate : public QStyledItemDelegate {
public:
    TRowColourDelegate(std::function<QColor(const QModelIndex&)> colour, QObject* parent)
        : QStyledItemDelegate(parent), colour_(std::move(colour)) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::function<QColor(const QModelIndex&)> colour_;
};

class TfrmCodification : public TObjectSpaceForm, public ITrackedForm, public IClosedOnNotify {
    Q_OBJECT
public:
    explicit TfrmCodification(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmCodification() override;

    // Sets the right, the given object (single-object mode with one) and its new name; clears the
    // result.
    void Configure(bool editing, TNameAbleObject* object, const QString& newName);
    bool Editing() const { return editing_; }
    bool SingleMode() const { return object_ != nullptr; }
    TNameAbleObject* GivenObject() const { return object_; }
    // Whether a code was assigned through the code assignment dialog.
    bool Result() const { return result_; }
    // Whether the last template removal went through.
    bool TemplateRemoved() const { return templateRemoved_; }

    // The accessors answer nothing on any failure.
    TCodificationGroup* CurrentGroup() const;
    TCodificationGroup* CutGroup() const;
    TCodificationTemplate* EffectiveTemplate() const;
    TCodificationTemplateItem* FocusedItem() const;
    TCodificationObject* FocusedObject() const;
    // Makes the group current through the tree; false when the tree does not show it.
    bool LocateGroup(TCodificationGroup* group);
    // The state the status bar shows (see UpdateCodifierActions).
    int State() const { return state_; }

    void UpdateCodifierActions();
    // Warns when the group's siblings have codes of more than one length; answers whether it warned.
    static bool CheckSiblingCodeLengths(TCodificationGroup* group);

    void TrackedFormNotify(quint8 code) override;
    void Notify(int parameter) override;

    TcxBoldTreeView* TreeView = nullptr;
    QLabel* lbTemplate = nullptr;
    QLabel* lbGroupCode = nullptr;
    QTreeView* tvItems = nullptr;
    TGridEllipsisDelegate* ItemCodes = nullptr; // the ellipsis of "Элемент шаблона"
    QWidget* pnlObjects = nullptr;
    QTreeView* tvObjects = nullptr;
    QLabel* lbStatusImage = nullptr;
    QLabel* lbStatus = nullptr;
    QToolBar* ToolBar = nullptr;
    QTimer* TimerInvalidate = nullptr;
    QMenu *TreeMenu = nullptr, *ObjectsMenu = nullptr, *ItemsMenu = nullptr;
    QAction *ActionCollapse, *ActionNew, *ActionUpdate, *ActionDelete, *ActionInformGroup,
        *ActionInformObject;
    QAction *ActionSelectTemplate, *ActionUnSelectTemplate, *ActionCut, *ActionPaste, *ActionSort;
    QAction *ActionSortByName, *ActionSortByCode, *ActionSetup, *ActionShowObjects, *ActionShowIncompletes;
    QAction *ActionEditCode, *ActionDisConnect, *ActionEditCodeSingleObject, *ActionDisConnectSingleObject;
    QAction *ActionAllCodes, *ActionViewToolBar, *ActionExit, *ActionHelp;

    // The commands behind the actions, for the window's own flows.
    void SelectTemplate();
    void UnSelectTemplate();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void BuildMenus(QVBoxLayout* layout);
    void Run(const std::function<void()>& act);
    void RebuildTree();
    void GroupSelected();
    void ApplyShowObjects();
    void ApplyShowIncompletes();
    void RefreshLists();
    osys::Object* GroupWizard(int mode, osys::Object* group, osys::Object* parent);
    void NewGroup();
    void UpdateGroup();
    void DeleteGroup();
    void Paste();
    void DisConnect(TNameAbleObject* object);
    void EditCode();
    void EditCodeSingleObject();
    void AllCodes();
    void TimerTick();

    bool editing_ = false;
    TNameAbleObject* object_ = nullptr;
    QString newName_;
    TCodificationGroup* cut_ = nullptr;
    bool result_ = false;
    bool templateRemoved_ = false;
    bool orderByCode_ = true;
    bool showIncompletes_ = false;
    int state_ = 0;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::ExpressionHandle* roots_ = nullptr;
    osys::ReferenceHandle* brhCurrentGroup_ = nullptr;
    osys::ListHandle* blhTemplateItems = nullptr;
    osys::ListHandle* blhNativeObjects = nullptr;
    osys::ObjectListModel* itemsModel_ = nullptr;
    osys::ObjectListModel* objectsModel_ = nullptr;
    osys::ocl::Evaluator* evaluator_ = nullptr;
};

// The codifier window, made on first use and kept for the run (none before).
TfrmCodification* ExistingCodifierWindow();
// Takes "service.codificator" and the object's edit lock (answers 0 and 15 go on), then gives the
// object its code: at once through the code assignment dialog when it is coded already, else through
// the window shown modally. Releases both locks on every path (the object's only when asked). True
// when a code was assigned.
bool ExecuteCodifierDialog(TObjectSpace* space, bool editing, osys::Object* object, const QString& newName,
                           bool unlockAfterwards);

// The information window of a coded object: its labels and the structure of its code.
class TfrmCodificationObjectInfo : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmCodificationObjectInfo(TCodificationObject* object, bool objectButton, const QString& newName,
                               QWidget* parent = nullptr);
    ~TfrmCodificationObjectInfo() override;

    QLabel *lbObject, *lbFullCode, *lbTemplate, *lbTemplateGroup, *lbTemplateGroupCode, *lbGroup,
        *lbGroupCode, *lbCode;
    QPushButton *btnObject, *btnTemplate, *btnMore, *btnClose;
    QTreeView* tvStructure = nullptr;
    osys::ObjectListModel* Structure = nullptr;

private:
    TCodificationObject* object_;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::ReferenceHandle* root_ = nullptr;
    osys::ListHandle* list_ = nullptr;
};
void ShowCodificationObjectInfo(osys::Object* codificationObject, bool objectButton, const QString& newName);

// The template picker: all templates and the focused one's items.
class TfrmCodificationSelectTemplate : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmCodificationSelectTemplate(TObjectSpace* space, TCodificationTemplate* preselected,
                                   QWidget* parent = nullptr);
    ~TfrmCodificationSelectTemplate() override;

    TCodificationTemplate* FocusedTemplate() const;
    TCodificationTemplateItem* FocusedItem() const;
    TCodificationTemplate* Chosen() const { return chosen_; }
    void UpdateActions();

    QTreeView* tvTemplates = nullptr;
    QTreeView* tvItems = nullptr;
    osys::ObjectListModel* Templates = nullptr;
    osys::ObjectListModel* Items = nullptr;
    QLabel* lbTable = nullptr;
    QAction *ActionSelect, *ActionCancel, *ActionInformTemplate, *ActionInformItem, *ActionTable;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCodificationTemplate* chosen_ = nullptr;
    // Whether the items grid, not the templates grid, has or last had the focus.
    bool itemsFocused_ = false;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::ListHandle* templates_ = nullptr;
    osys::ListHandle* items_ = nullptr;
};
// The chosen template, none when the user cancelled.
TCodificationTemplate* SelectCodificationTemplate(TObjectSpace* space, TCodificationTemplate* preselected);

// The item's text in the item grids: "№" (empty for number 1000) and whether its topic picture is
// drawn (not for number 999).
QString TemplateItemNumberText(TCodificationTemplateItem* item);
bool TemplateItemHasPicture(TCodificationTemplateItem* item);

// Gives the program the codifier windows: the catalogue window's "Кодификатор..." and the classifier
// by code, the wizards' codifier slots, and the editor rows of a codification object.
void RegisterCodifierWindows();
