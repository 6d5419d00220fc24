#pragma once

// Documents (standards): the wizard that edits a document through one of its proxies (one proxy per
// kind: material, sortament, technical conditions) and the picker of a proxy of one kind.

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QLineEdit>
#include <QSize>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class TcxBoldGridTableView;
class TcxBoldTreeView;
class TGOST;
class TkxSearchBoxBarManager;
namespace osys {
class ListHandle;
class ReferenceHandle;
class SystemHandle;
struct ClassInfo;
} // namespace osys

// What one call of ShowDocumWizard keeps for its run and hands to the runs it opens.
struct TDocumWizardRun {
    // The proxies whose boxes may not be unticked.
    std::vector<osys::Object*> fixedProxies;
    // The duplicate the designation check found.
    TGOST* foundDocument = nullptr;
    // The duplicate this run was opened for (shown on step 0 in view mode, on step 2 otherwise).
    TGOST* openedFor = nullptr;
    // The user chose to add the found document to other sections: the run was cancelled for that.
    bool addToOthers = false;
};

// The wizard's minimum size: width 450 at 96 dots per inch (height 405 inserting, else 390), else 510
// (485 inserting, else 460).
QSize DocumWizardMinSize(int dpi, bool inserting);
// The help topic in insert mode: step 0 731, 1 732, 2 734, the summary 735, the properties 935; 18
// elsewhere and in the other modes.
int DocumWizardHelpContext(bool inserting, int stepIndex, int stepKind);
// Another document (not `except`) whose designation is the trimmed designation ignoring letter case
// (Cyrillic too); none for an empty one. Compared in code: the designation never enters a query.
TGOST* FindDocumentByDesignation(TObjectSpace* space, const QString& designation, TGOST* except);

class TfrmDocumWizard : public TObjectSpaceForm, public IWizardHostForm {
    Q_OBJECT
public:
    enum TKind { kMat = 0, kSort = 1, kTU = 2 };

    TfrmDocumWizard(TDocumWizardRun& run, QWidget* parent = nullptr);
    ~TfrmDocumWizard() override;

    QWidget* FormWidget() override { return this; }
    TkxCustomWizard* WizardControl() override { return Wizard; }
    void SetHostObjectSpace(TObjectSpace* space) override { SetObjectSpace(space); }
    QWidget* DescriptionPanel() override { return pnDescriptionEditor; }
    QWidget* NameControl() override { return edName; }
    void SetRootObject(osys::Object* object) override;
    void BindDriver(TqorWizard* driver) override;

    TAbsTreeLeafWizard* Driver() const { return driver_; }
    TDocumWizardRun& run() { return run_; }
    // The edited proxy and its document.
    osys::Object* Proxy() const;
    TGOST* Document() const;
    // The document's proxy of a kind, or none.
    osys::Object* KindProxy(int kind) const;
    QCheckBox* KindBox(int kind) const;

    void UpdateKindBoxes();
    // True while another document has the designation (the user was asked); may cancel the run when
    // the user chose to add the found document to other sections.
    bool CheckDesignation();
    // How many times the lists of steps 3 to 5 were loaded.
    int ListLoads = 0;

    // Called from the driver.
    void WizardSetup();
    void FillSummary(TqorWizard* driver);
    QString StatusText() const;
    void WriteCheckSum();

    TkxCustomWizard* Wizard = nullptr;
    // Step 0.
    QWidget* pnName = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edTitle = nullptr;
    QLineEdit* edURL = nullptr;
    QToolButton* btnURL = nullptr;
    QPushButton* btnView = nullptr;
    QPushButton* btnPerlax = nullptr;
    // Step 1.
    QWidget* pnDescription = nullptr;
    QWidget* pnDescriptionEditor = nullptr;
    // Step 2.
    QWidget* pnDocum = nullptr;
    QCheckBox* cbMat = nullptr;
    QCheckBox* cbSort = nullptr;
    QCheckBox* cbTU = nullptr;
    QLabel* lbMatGroup = nullptr;
    QLabel* lbSortGroup = nullptr;
    QLabel* lbTUGroup = nullptr;
    QPushButton* btnPattern = nullptr;
    // Steps 3 to 5.
    QWidget* pnVodudorud = nullptr;
    QWidget* pnSortaments = nullptr;
    QWidget* pnSortamentExs = nullptr;
    TcxBoldGridTableView* tvVodudorud = nullptr;
    TcxBoldGridTableView* tvSortaments = nullptr;
    TcxBoldGridTableView* tvSortamentExs = nullptr;
    QPushButton* btnInformMaterial = nullptr;
    QPushButton* btnInformSortament = nullptr;
    QPushButton* btnInformSortamentEx = nullptr;

private:
    void BuildPages();
    void NameChanged(const QString& text);
    void TitleChanged(const QString& text);
    void URLChanged(const QString& text);
    void BrowseURL();
    void ViewURL();
    void OpenCard();
    void KindClicked(int kind, bool checked);
    void TickKind(int kind);
    void UntickKind(int kind);
    void EditPattern();
    void StepChanged();
    void UpdateInformButtons();
    bool Editable() const;
    TcxBoldGridTableView* ListGrid(int step) const;

    TDocumWizardRun& run_;
    TAbsTreeLeafWizard* driver_ = nullptr;
    osys::Object* root_ = nullptr;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::ReferenceHandle* brhProxy_ = nullptr;
    osys::ListHandle* lists_[3] = {};
    bool loaded_[3] = {};
    bool loading_ = false;
};

// The wizard on a proxy (insert mode: a new document and its proxy of the parent group's kind under
// params.Parent). Answers the proxy after OK, none otherwise (also when the run was given up to add
// an existing document to other sections, which a second run then edits).
osys::Object* ShowDocumWizard(TObjectSpace* space, osys::Object* proxy, const TNewObjectParams& params);

// ---- The picker ----

// The group class and search kind of a proxy class (GOST_Mat, GOST_SORT, GOST_TU); none and -1 else.
const osys::ClassInfo* DocumGroupClass(TObjectSpace* space, const osys::ClassInfo* proxyClass);
int DocumSearchKind(const osys::ClassInfo* proxyClass);

class TfrmDocumSelect : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmDocumSelect(TObjectSpace* space, osys::Object* current, const osys::ClassInfo* proxyClass,
                    const QString& caption, QWidget* parent = nullptr);
    ~TfrmDocumSelect() override;

    osys::Object* FocusedElement() const;
    // The focused proxy of the picker's kind, or none.
    osys::Object* SelectedProxy() const;
    bool Locate(osys::Object* element);
    void UpdateActions();

    TcxBoldTreeView* btv;
    QToolBar* tbSearch;
    TkxSearchBoxBarManager* sbSearch;
    QPushButton* btnSelect;
    QPushButton* btnHelp;
    QPushButton* btnCancel;
    QAction* ActionSelect;
    QAction* ActionNewDocument;
    QAction* ActionNewGroup;
    QAction* ActionInform;
    QAction* ActionFullCollapse;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const osys::ClassInfo* proxyClass_;
    const osys::ClassInfo* groupClass_ = nullptr;
    osys::Object* current_;
    std::unique_ptr<osys::SystemHandle> system_;
    bool shown_ = false;
};

// The modal picker: the chosen proxy, none on cancel.
osys::Object* ShowDocumSelect(TObjectSpace* space, osys::Object* current, const osys::ClassInfo* proxyClass,
                              const QString& caption);

// Start-up (tests too): the editor dispatch opens documents in the wizard; the window services get the
// picker.
void RegisterDocumWindows();
