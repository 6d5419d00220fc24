// The codifier setup window ("Настройка кодификатора"): attributes with their values, code tables,
// templates with their items and the sortaments' typo-size codes. Everything changed while it shows is
// one undo block: OK keeps it, anything else takes it back.
#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QList>
#include <memory>

class QAction;
class QPushButton;
class QTabWidget;
class QTreeView;
class TframeTSVCodes;
class TCodificationTemplate;

namespace osys {
class ListHandle;
class Object;
class ObjectListModel;
class SystemHandle;
namespace ocl {
class Evaluator;
}
} // namespace osys

class TfrmCodificationSetup : public TObjectSpaceForm, public ITrackedForm, public INotifyListener {
    Q_OBJECT
public:
    explicit TfrmCodificationSetup(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmCodificationSetup() override;

    // Binds the window to the space and the right, then shows it modally in one undo block.
    int Execute(bool editable);
    bool Editable() const { return editable_; }

    // The grids; the commands follow the one that has the focus.
    enum TGrid { gAttributes, gValues, gTables, gTemplates, gItems, gNone };
    QTreeView* Grid(TGrid grid) const { return grids_[grid]; }
    osys::ObjectListModel* Model(TGrid grid) const { return models_[grid]; }
    TGrid ActiveGrid() const { return active_; }
    // The focused object of a grid; none on any failure.
    osys::Object* Focused(TGrid grid) const;
    void Focus(TGrid grid, osys::Object* object);
    void UpdateActions();
    // Gives a template's items the numbers 0, 1, 2 ... in their present order.
    static void Renumber(TCodificationTemplate* codificationTemplate);
    // The evaluator the window's lists were made in.
    osys::ocl::Evaluator* Evaluator() const { return evaluator_; }

    void TrackedFormNotify(quint8 code) override;
    void BeforeNotify(int parameter) override;
    void AfterNotify(int parameter) override;

    QTabWidget* pcPages = nullptr;
    QWidget* tsOptions = nullptr; // "Опции", never shown
    TframeTSVCodes* Frame = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction *ActionNewAttribute, *ActionUpdateAttribute, *ActionDeleteAttribute, *ActionInformAttribute;
    QAction *ActionNewAttributeItem, *ActionUpdateAttributeItem, *ActionDeleteAttributeItem;
    QAction *ActionNewTable, *ActionUpdateTable, *ActionDeleteTable, *ActionInformTable, *ActionAllCodes;
    QAction *ActionNewTemplate, *ActionUpdateTemplate, *ActionDeleteTemplate, *ActionInformTemplate;
    QAction *ActionNewTemplateItem, *ActionUpdateTemplateItem, *ActionDeleteTemplateItem,
        *ActionInformTemplateItem;
    QAction *ActionMoveUp, *ActionMoveDown, *ActionTableTemplateItem;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QTreeView* AddGrid(TGrid grid, QWidget* page, const QString& name);
    void Run(const std::function<void()>& act);
    osys::Object* Wizard(int kind, int mode, osys::Object* object, osys::Object* parent = nullptr);
    void NewAttribute();
    void DeleteAttribute();
    void NewAttributeItem();
    void UpdateAttributeItem();
    void DeleteTable();
    void NewTemplateItem();
    void DeleteTemplateItem();
    void Move(int by);
    void TableTemplateItem();
    void PageChanged();
    void Refresh();

    bool editable_ = false;
    bool saved_ = false;
    TGrid active_ = gAttributes;
    // Between the commands of a page's two grids.
    QAction* valuesSeparator_ = nullptr;
    QAction* itemsSeparator_ = nullptr;
    QTreeView* grids_[gNone] = {};
    osys::ObjectListModel* models_[gNone] = {};
    osys::ListHandle* lists_[gNone] = {};
    osys::ocl::Evaluator* evaluator_ = nullptr;
    std::unique_ptr<osys::SystemHandle> system_;
};

// The setup window, made on first use and kept; answers the modal result.
int ShowCodificationSetup(TObjectSpace* space, bool editable);
// The window when it exists.
TfrmCodificationSetup* ExistingCodificationSetup();
