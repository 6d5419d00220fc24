/*
 * Gives one catalogue object its code in a group through a modal dialog. ExecuteCodeAssignment
 * opens an undo block, finds the group's template, sees to it that the object has a codification
 * object in that group, and then Setup builds pages for the template items the object conforms to.
 * The pages write choices straight into the objects and report through OnChanged, which renews the
 * labels and the OK button. The pages have to go before the undo block ends, because their rows
 * are objects of the same space.
 */
#include "Client/tools/codifier/CodificationObjectForm.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/tools/codifier/CodificationObjectAll.h"
#include "Client/tools/codifier/CodificationObjectFormBase.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/PlainText.h"
#include "Client/ui/UndoBlock.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

namespace {

QString Text(const char* text) {
    return LocalizeCodificationText(QString::fromUtf8(text));
}

} // namespace

TfrmCodificationObjectForm::TfrmCodificationObjectForm(TObjectSpace* space, QWidget* parent)
    : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCodificationObjectForm"));
    SetObjectSpace(space);
    setWindowTitle(Text("Назначение кода"));
    SetHelpContext(900);
    auto* layout = new QVBoxLayout(this);
    auto* labels = new QFormLayout;
    lbObject = DataLabel(new QLabel(this));
    lbObject->setObjectName(QStringLiteral("lbObject"));
    lbCodifierCode = new QLabel(this);
    lbCodifierCode->setObjectName(QStringLiteral("lbCodifierCode"));
    lbCode = new QLabel(this);
    lbCode->setObjectName(QStringLiteral("lbCode"));
    lbGroupCode = new QLabel(this);
    lbGroupCode->setObjectName(QStringLiteral("lbGroupCode"));
    labels->addRow(Text("Объект кодификации"), lbObject);
    labels->addRow(Text("Код по кодификатору"), lbCodifierCode);
    labels->addRow(Text("Код"), lbCode);
    labels->addRow(Text("Код группы"), lbGroupCode);
    layout->addLayout(labels);
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    layout->addWidget(pcPages, 1);
    AddOkCancelButtons(layout, this, btnOK, btnCancel);
    actChoose = MakeToolAction(this, "ActionChoose", "Таблица кодификации...", QKeySequence(Qt::Key_F4));
    ConnectGuarded(actChoose, &QAction::triggered, this, [this] { Choose(); });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { Ok(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    resize(520, 460);
}

void TfrmCodificationObjectForm::Setup(TNameAbleObject* nativeObject, TCodificationGroup* group,
                                       TCodificationTemplate* codificationTemplate, const QString& newName) {
    // Setup adds to whatever pages are there and does not clear them, so it is meant to run once
    // per dialog. A non-empty newName wins over the object's own name; failing that, a
    // TSortamentEx shows its derived name and other objects their display value.
    native_ = nativeObject;
    group_ = group;
    ok_ = false;
    if (!newName.isEmpty())
        lbObject->setText(newName);
    else if (auto* instance = osys::codeCast<TSortamentEx>(native_))
        lbObject->setText(instance->GetDerivedName());
    else
        lbObject->setText(native_ ? native_->GetDisplayValue() : QString());
    lbGroupCode->setText(group_ ? group_->GetFullCode() : QString());
    int items = 0;
    if (codificationTemplate) {
        TCodificationDM* dm = dmCodification();
        for (TCodificationTemplateItem* item : codificationTemplate->GetItemsOrdered()) {
            // Counted before the conformsTo test, so this is the number of items in the template,
            // not the number of pages built.
            ++items;
            if (!item->conformsTo(native_))
                continue;
            auto* panel = new TfrmCodificationObjectFormBase(ObjectSpace, native_, item, pcPages);
            // Set after the panel is built, so a code the panel's constructor assigns by itself is
            // not reported here. The RefreshLabels and CheckOK calls at the end of Setup pick it
            // up.
            panel->OnChanged = [this] {
                CheckOK();
                RefreshLabels();
            };
            // The menu holds the dialog's own action, so a choice from the menu and one by F4 take
            // the same path through Choose.
            panel->OnContextMenu = [this](const QPoint& at) {
                QMenu menu(this);
                menu.addAction(actChoose);
                menu.exec(at);
            };
            QIcon icon;
            if (dm && dm->ImageListTopic)
                icon = dm->ImageListTopic->Icon(item->GetTopic());
            pcPages->addTab(panel, icon, item->GetDerivedCaption());
        }
    }
    // With three items of which one applies, the bar stays visible over a single tab; with a
    // one-item template or none at all it is hidden.
    pcPages->tabBar()->setVisible(items > 1);
    RefreshLabels();
    CheckOK();
}

QList<TfrmCodificationObjectFormBase*> TfrmCodificationObjectForm::Pages() const {
    QList<TfrmCodificationObjectFormBase*> pages;
    // Widgets that are not code panels are skipped by the cast, so callers get no null entries.
    for (int i = 0; i < pcPages->count(); ++i)
        if (auto* page = qobject_cast<TfrmCodificationObjectFormBase*>(pcPages->widget(i)))
            pages << page;
    return pages;
}

void TfrmCodificationObjectForm::ClearPages() {
    // removeTab takes the page off the tab widget without destroying it, hence the explicit
    // delete. Deleting the panel also deletes its row objects from the space. Taking index 0 until
    // the count is zero avoids skipping pages as the indexes shift.
    while (pcPages->count()) {
        QWidget* page = pcPages->widget(0);
        pcPages->removeTab(0);
        delete page;
    }
}

void TfrmCodificationObjectForm::CheckOK() {
    // Starting from true means that a dialog without pages can be confirmed at once. With two
    // pages of which one has a code, filled ends up false and OK stays disabled.
    bool filled = true;
    for (TfrmCodificationObjectFormBase* page : Pages())
        filled = filled && page->ObjectCode();
    btnOK->setEnabled(filled);
}

void TfrmCodificationObjectForm::RefreshLabels() {
    lbCodifierCode->setText(native_ ? native_->GetCodificationCode() : QString());
    // The object is a material, a sortament instance or neither; the code label stays empty in the
    // last case.
    auto* material = osys::codeCast<TMaterial>(native_);
    auto* instance = osys::codeCast<TSortamentEx>(native_);
    lbCode->setText(material ? material->GetCode() : instance ? instance->GetCode() : QString());
}

void TfrmCodificationObjectForm::Choose() {
    auto* page = qobject_cast<TfrmCodificationObjectFormBase*>(pcPages->currentWidget());
    if (!page)
        return;
    ShowErrorsOf([page] { page->Choose(); });
    // The panel calls OnChanged at the very end of its Choose, so a choice broken off by an error
    // would skip it; this call brings the button up to date in that case too.
    CheckOK();
}

void TfrmCodificationObjectForm::Ok() {
    if (!btnOK->isEnabled())
        return;
    // Set before accept ends the modal loop, because ExecuteCodeAssignment reads this flag, not
    // the dialog result, to decide whether the code is kept.
    ok_ = true;
    accept();
}

bool ExecuteCodeAssignment(TObjectSpace* space, TNameAbleObject* nativeObject, TCodificationGroup* group,
                           const QString& newName) {
    if (!space || !nativeObject || !group)
        return false;
    TUndoManager* undo = space->UndoManager();
    TfrmCodificationObjectForm form(space);
    // The block opens before the codification object is touched, so that a cancelled dialog takes
    // back the replacement of that object as well as the choices made on the pages.
    if (undo)
        undo->BeginChanges();
    bool ok = false;
    try {
        TCodificationTemplate* codificationTemplate = nullptr;
        try {
            TCodificationGroup* templateGroup = group->GetTemplateGroup();
            codificationTemplate = templateGroup ? templateGroup->GetTemplate() : nullptr;
        } catch (const std::exception& e) {
            // A template that could not be read is no group without one: the code would be made
            // without its rules.
            if (IsReadFailure(e))
                throw;
            codificationTemplate = nullptr;
        }
        // An object has one codification object at a time here: one belonging to another group is
        // deleted, and the null left behind leads into the creation below. One already in this
        // group is reused with its choices.
        TCodificationObject* coded = nativeObject->GetCodificationObject();
        if (coded && coded->GetCodificationGroup() != group) {
            coded->deleteObject();
            coded = nullptr;
        }
        if (!coded) {
            coded = static_cast<TCodificationObject*>(
                space->GetSystem()->create(QString::fromUtf8(TCodificationObject::ClassName)));
            // Group and native object are linked before Setup runs, because the panels reach the
            // codification object through the native object and would otherwise find no place to
            // store a choice.
            coded->SetCodificationGroup(group);
            coded->SetNativeObject(nativeObject);
        }
        form.Setup(nativeObject, group, codificationTemplate, newName);
        form.exec();
        ok = form.OK();
        // Cleared while the undo block is still open: the rows were created inside it and have to
        // be deleted inside it.
        form.ClearPages();
        // The codification code is worked out from the choices just made, so it is copied into the
        // object's own code last, and inside the block so that both are undone together.
        if (ok)
            nativeObject->SetCode(QString(nativeObject->GetCodificationCode()));
    } catch (const std::exception& e) {
        // The same order as on the normal path: rows first, then the block. The pages may be only
        // partly built at this point, and ClearPages copes with none.
        form.ClearPages();
        if (undo)
            undo->CancelChanges();
        ShowCommandFailure(e);
        return false;
    }
    // A save the database does not take is told in the program's words (kept for the write once the
    // database is free, or taken back), never as the save's bare refusal over an edit that is kept.
    if (undo && !EndVisitBlock(undo, [ok] { return ok; }))
        return false;
    return ok;
}
