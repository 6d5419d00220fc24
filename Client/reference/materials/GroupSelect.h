#pragma once

// The group picker: one group of a catalogue tree chosen in a modal window. The document wizard asks it
// for the group of a new kind of document, automation and the tools for a group of any tree.

#include "Client/base/DialogTools.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QString>
#include <memory>

class QAction;
class QPushButton;
class QToolBar;
class TcxBoldTreeView;
class TkxSearchBoxBarManager;
namespace osys {
class ExpressionHandle;
class Object;
class SystemHandle;
struct ClassInfo;
} // namespace osys

// The picker's search kind by its group class: 11 for property-definition groups, 0 for material
// groups, -1 for the others.
int GroupSearchKindOfClass(const osys::ClassInfo* groupClass);
// The roots expression of the picker: the program's text with "%s" filled with the group class's model
// name. Empty when the class is none or not a class of the space's model (the picker then shows no
// group).
QString GroupRootsExpression(TObjectSpace* space, const QString& format, const osys::ClassInfo* groupClass);

class TfrmGroupSelect : public TObjectSpaceForm {
    Q_OBJECT
public:
    static constexpr const char* DefaultRoots = "GostGroup.allInstances->select(partOf=nil)";

    explicit TfrmGroupSelect(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmGroupSelect() override;

    // The roots of the tree: an OCL text of the program (never of data).
    void SetRootExpression(const QString& expression);
    QString RootExpression() const;
    // The search kind of the quick-find box; with 11 only the kept domain's groups and definitions are hits.
    void SetSearchKind(int kind) { searchKind_ = kind; }
    int SearchKind() const { return searchKind_; }
    void SetGroupClass(const osys::ClassInfo* cls) { groupClass_ = cls; }
    void SetPropDefDomain(osys::Object* domain) { domain_ = domain; }
    osys::Object* PropDefDomain() const { return domain_; }
    void SetStartObject(osys::Object* object) { start_ = object; }
    // Whether a candidate the search found counts (kind 11: a property-definition group or definition of
    // the kept domain only).
    bool AcceptFound(osys::Object* object) const;

    // The selected group, none when no group node is selected.
    osys::Object* SelectedGroup() const;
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
    QAction* ActionInsert;
    QAction* ActionFullCollapse;
    // The group chosen with "Выбрать".
    osys::Object* Result = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Select();
    void Insert();

    std::unique_ptr<osys::SystemHandle> system_;
    osys::ExpressionHandle* roots_ = nullptr;
    const osys::ClassInfo* groupClass_ = nullptr;
    osys::Object* domain_ = nullptr;
    osys::Object* start_ = nullptr;
    int searchKind_ = -1;
    bool shown_ = false;
};

// The modal picker: the groups of the roots expression (see GroupRootsExpression) under the caption,
// the start object located when it opens; help context 703 for 0. The window comes to the foreground
// over the active window (the settings' untyped Data is not read as a window). Answers the chosen
// group, none on cancel.
osys::Object* SelectGroup(TObjectSpace* space, osys::Object* start, const osys::ClassInfo* groupClass,
                          const TDialogSettings* settings, int helpContext, int kind, const QString& roots,
                          const QString& caption);
// The same with the search kind of the group class and the property-definition domain kept for new
// groups and for the search of kind 11.
osys::Object* SelectGroupOfClass(TObjectSpace* space, osys::Object* start, const osys::ClassInfo* groupClass,
                                 const TDialogSettings* settings, int helpContext,
                                 osys::Object* propDefDomain, const QString& roots, const QString& caption);

// Start-up (tests too): the window services' group pickers.
void RegisterGroupSelect();
