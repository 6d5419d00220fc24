#include "Client/catalogue/pickers/SelectSortamentEx.h"

#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientPanesIntf.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {

// The rights-table row of typo-sizes: its view right lets the picker offer the applicability command.
constexpr int kTypoSizesRightsRow = 28;

QWidget* PaneWidget(TCustomZone* zone) {
    return zone ? zone->GetControl() : nullptr;
}

} // namespace

TSelectSortamentExZonesManager::TSelectSortamentExZonesManager(TfrmSelectSortamentEx* window)
    : TZonesManager(window, nullptr) {
    TClientServices& services = ClientServices();
    if (services.TypoSizesZone)
        TypoSizesZone = services.TypoSizesZone(*this);
    if (TypoSizesZone) {
        TypoSizesZone->DockInto(window->pnTypoSizes);
        TypoSizesForm = PaneOf<ITypoSizesPane>(TypoSizesZone);
    }
    if (services.SortamentExZone)
        SortamentExZone = services.SortamentExZone(*this);
    if (SortamentExZone) {
        SortamentExZone->DockInto(window->pnSortamentEx);
        SortamentExForm = PaneOf<ISortamentExPane>(SortamentExZone);
    }
    if (SortamentExForm)
        SortamentExForm->SetSelectMode(1, window->ActionSelect);
}

void TSelectSortamentExZonesManager::BuildDependencies() {
    TZonesManager::BuildDependencies();
    if (TypoSizesZone && ActiveZone() == TypoSizesZone)
        AddDependant(TypoSizesZone, SortamentExZone);
}

TfrmSelectSortamentEx::TfrmSelectSortamentEx(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmSelectSortamentEx"));
    setWindowTitle(LocalizeString(QStringLiteral("Выбор экземпляра сортамента")));
    SetHelpContext(310);
    resize(610, 348);
    setMinimumSize(500, 300);
    ActionSelect = new QAction(LocalizeString(QStringLiteral("Вы&брать")), this);
    ActionSelect->setObjectName(QStringLiteral("ActionSelect"));
    addAction(ActionSelect);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    lblMaterial = new QLabel(LocalizeString(QStringLiteral("Материал")), this);
    lblSortament = new QLabel(LocalizeString(QStringLiteral("Сортамент")), this);
    edMaterial = new QLabel(this);
    edMaterial->setObjectName(QStringLiteral("edMaterial"));
    edSortament = new QLabel(this);
    edSortament->setObjectName(QStringLiteral("edSortament"));
    for (QLabel* field : {edMaterial, edSortament}) {
        // Names are shown as typed, never as markup.
        field->setTextFormat(Qt::PlainText);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    top->addWidget(lblMaterial, 0, 0);
    top->addWidget(edMaterial, 0, 1);
    top->addWidget(lblSortament, 1, 0);
    top->addWidget(edSortament, 1, 1);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    pnDock = new QWidget(this);
    pnDock->setObjectName(QStringLiteral("pnDock"));
    auto* dockLayout = new QHBoxLayout(pnDock);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, pnDock);
    pnTypoSizes = new QWidget(splitter);
    pnTypoSizes->setObjectName(QStringLiteral("pnTypoSizes"));
    pnSortamentEx = new QWidget(splitter);
    pnSortamentEx->setObjectName(QStringLiteral("pnSortamentEx"));
    splitter->addWidget(pnTypoSizes);
    splitter->addWidget(pnSortamentEx);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({237, 610 - 237});
    dockLayout->addWidget(splitter);
    layout->addWidget(pnDock, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelect = new QPushButton(ActionSelect->text(), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setDefault(true);
    btnHelp = new QPushButton(LocalizeString(QStringLiteral("С&правка")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnExit = new QPushButton(LocalizeString(QStringLiteral("В&ыход")), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton* b : {btnSelect, btnHelp, btnExit})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);

    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { Select(); });
    connect(ActionSelect, &QAction::changed, btnSelect,
            [this] { btnSelect->setEnabled(ActionSelect->isEnabled()); });
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(Timer1, &QTimer::timeout, this, [this] { LocatePreselected(); });

    manager_ = new TSelectSortamentExZonesManager(this);
    manager_->Activate(true);
}

TfrmSelectSortamentEx::~TfrmSelectSortamentEx() {
    manager_->Activate(false);
    // The zones go before the panels they are docked into.
    delete manager_;
}

void TfrmSelectSortamentEx::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    if (manager_->TypoSizesForm)
        manager_->TypoSizesForm->SetObjectSpace(space);
    if (manager_->SortamentExForm)
        manager_->SortamentExForm->SetObjectSpace(space);
}

void TfrmSelectSortamentEx::Bind(osys::Object* pair, bool allowAbility, osys::Object* preselected) {
    allowAbility_ = allowAbility;
    pair_ = pair;
    auto* sortamentMaterial = dynamic_cast<TSortamentMaterial*>(pair);
    TMaterial* material = sortamentMaterial ? sortamentMaterial->GetMaterial() : nullptr;
    TSortament* sortament = sortamentMaterial ? sortamentMaterial->GetSortament() : nullptr;
    edMaterial->setText(material ? material->GetNameAndDocument() : QString());
    edSortament->setText(sortament ? sortament->GetNameAndDocument() : QString());
    auto* instance = dynamic_cast<TSortamentEx*>(preselected);
    preselected_ = instance && pair && instance->GetSortamentMaterial() == pair ? preselected : nullptr;

    if (ITypoSizesPane* typoSizes = manager_->TypoSizesForm) {
        const TdmAdmin* admin = TdmAdmin::Instance();
        const bool visible =
            allowAbility && (!admin || admin->HasRight(RightsRow(kTypoSizesRightsRow).id, TdmAdmin::akView));
        if (QAction* ability = typoSizes->ActionAbility()) {
            ability->setVisible(visible);
            ability->setEnabled(visible);
        }
        typoSizes->SetSortamentMaterial(pair);
    }
    if (manager_->SortamentExForm)
        manager_->SortamentExForm->SetSortamentMaterial(pair);
    result_ = nullptr;
}

void TfrmSelectSortamentEx::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr) {
        auto font = [config](int page) { return config->EnsureFontManagedPage(page)->GetFont(); };
        if (manager_->TypoSizesForm)
            manager_->TypoSizesForm->SetGridFont(font(10));
        if (ISortamentExPane* instances = manager_->SortamentExForm) {
            instances->SetDimensionsFont(font(11));
            instances->SetGridFont(font(6));
        }
    }
    if (ISortamentExPane* instances = manager_->SortamentExForm)
        instances->SetSingleLine(instances->GetSingleLine());
    btnSelect->setIcon(QIcon());
    Timer1->start();
}

void TfrmSelectSortamentEx::LocatePreselected() {
    Timer1->stop();
    // Whatever the panes cannot locate is left as it is: the pair is shown either way.
    try {
        if (QWidget* typoSizes = PaneWidget(manager_->TypoSizesZone))
            typoSizes->setFocus();
        auto* instance = dynamic_cast<TSortamentEx*>(preselected_);
        if (manager_->TypoSizesForm)
            manager_->TypoSizesForm->LocateTypoSize(instance ? instance->GetTypoSizeValue() : nullptr);
        // The pane focuses the row quietly: the instance pane is told to list the row's instances
        // before one of them is located.
        if (instance && manager_->TypoSizesZone)
            manager_->TypoSizesZone->NotifyDependants();
        if (manager_->SortamentExForm)
            manager_->SortamentExForm->LocateSortamentEx(instance);
        if (QWidget* instances = PaneWidget(manager_->SortamentExZone))
            instances->setFocus();
    } catch (const std::exception& e) {
        TellLater(std::current_exception());
        qWarning("instance picker: %s", e.what());
    }
}

void TfrmSelectSortamentEx::Select() {
    if (!manager_->SortamentExForm)
        return;
    result_ = manager_->SortamentExForm->GetFocusedSortamentEx();
    accept();
}

void TfrmSelectSortamentEx::done(int result) {
    Timer1->stop();
    manager_->Activate(false);
    TObjectSpaceForm::done(result);
}

osys::Object* ShowSelectSortamentEx(TObjectSpace* space, osys::Object* pair, bool allowAbility,
                                    osys::Object* preselected) {
    if (!space || !pair)
        return nullptr;
    TfrmSelectSortamentEx form;
    form.SetObjectSpace(space);
    form.Bind(pair, allowAbility, preselected);
    form.exec();
    return form.Result();
}
