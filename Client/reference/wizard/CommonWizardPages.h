#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/ui/wizard/WizardSlots.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QSplitter;
class QToolButton;
class TcxBoldGridTableView;
class TframeSummaryPage;
class TqorWizard;

namespace osys {
class ListHandle;
class Object;
class ObjectList;
class ReferenceHandle;
} // namespace osys

// The common pages of a wizard run: description, properties, suppliers and summary. Made once per run
// by the driver's Start and handed to the wizard control, which frees it with itself.
class TfrmCommonWizardPages : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmCommonWizardPages(QWidget* parent = nullptr);
    ~TfrmCommonWizardPages() override;

    // The driver the pages work for (none when it goes); its object becomes the root object.
    void Bind(TqorWizard* driver);
    TqorWizard* Driver() const { return driver_; }
    void SetRootObject(osys::Object* object);
    osys::Object* RootObject() const;

    // Made by Start from the slots; false when the slot made nothing.
    bool CreatePropertiesZone();
    bool CreateDescriptionEditor();
    // Moves the description page into the driver's panel (left where it is without one).
    void DockDescription(QWidget* panel);
    // The suppliers list of the root object becomes the grid's.
    void ShowSuppliers();
    bool SuppliersShown() const { return suppliersShown_; }

    // Suppliers page.
    void ActionInsertSupplierExecute();
    // Sorts the chosen suppliers into already linked, accepted and refused ones; links the accepted.
    void AddSuppliers(const std::vector<osys::Object*>& chosen);
    void ActionDeleteSupplierExecute();
    void ActionInformSupplierExecute();
    void UpdateActions();
    void tvSuppliersFocusedRecordChanged();
    // Stores the comment of the focused supplier's link object.
    void SuppliersDescriptionRichEditExit();
    // The link object of the root object and the supplier (found by identity), or none.
    osys::Object* SupplierLink(osys::Object* supplier) const;
    osys::Object* FocusedSupplier() const;

    // The properties zone's change callback: kind 2 values added, 8 removed.
    void PropertiesChanged(int kind, const std::vector<osys::Object*>& values);

    // Pages.
    QWidget* tsDescription = nullptr;
    QWidget* DescriptionPage = nullptr;
    IWizardDescriptionEditor* DescriptionEditor = nullptr;
    QWidget* tsProperties = nullptr;
    QWidget* pnProperties = nullptr;
    IWizardPropertiesZone* PropertiesZone = nullptr;
    QWidget* tsSuppliers = nullptr;
    QWidget* pnSuppliersPage = nullptr;
    TcxBoldGridTableView* tvSuppliers = nullptr;
    int colSelfObj = -1;
    int colName = -1;
    QSplitter* splitter = nullptr;
    QWidget* pnComment = nullptr;
    IWizardDescriptionEditor* SuppliersDescription = nullptr;
    QAction* ActionInsertSupplier = nullptr;
    QAction* ActionDeleteSupplier = nullptr;
    QAction* ActionInformSupplier = nullptr;
    QToolButton* btnInsertSupplier = nullptr;
    QToolButton* btnDeleteSupplier = nullptr;
    QToolButton* btnInformSupplier = nullptr;
    QWidget* tsSummary = nullptr;
    QWidget* pnSummaryPage = nullptr;
    TframeSummaryPage* SummaryPage = nullptr;

    osys::ReferenceHandle* brhRootObject() const { return root_.get(); }
    osys::ListHandle* blhSuppliers() const { return suppliers_.get(); }

private:
    void RefreshSuppliers(osys::Object* focus);
    bool InformMode() const;

    TqorWizard* driver_ = nullptr;
    std::unique_ptr<osys::ReferenceHandle> root_;
    std::unique_ptr<osys::ListHandle> suppliers_;
    osys::Object* commentSupplier_ = nullptr;
    bool suppliersShown_ = false;
};
