// The object editor of the outside classifier: the link of a classifier object to a catalogue material
// or sortament instance, and the material code copied from the classifier.
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/PercentFormat.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "Client/tools/classifier/ClassifierEditors.h"

#include "Client/ui/FieldButtons.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/model/Model.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows one classifier leaf and lets the user link it to a catalogue object, drop that link and
// copy the leaf's code to the linked object. ShowClassLeafEditor drives the window: it opens an
// undo block, binds the leaf, runs the dialog and calls Finish before committing. The window keeps
// the leaf and the mode, but asks the leaf for its link each time, so UpdateControls must follow a
// step that may change the link. The mode, the active routine, the leaf's class and the linked
// object's categories decide which buttons are enabled.
constexpr int kFlagCodeFromClassifier = 16;

// The pictures of the link kinds: none, a material, another catalogue object.
QPixmap LinkPicture(int kind) {
    QPixmap picture(16, 16);
    // A new pixmap's content is undefined until it is filled, so the fill must come before the
    // painter draws.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1));
    switch (kind) {
    case 1:
        painter.setBrush(QColor(70, 110, 190));
        painter.drawRect(2, 2, 11, 11);
        break;
    case 2:
        painter.setBrush(QColor(60, 150, 80));
        painter.drawEllipse(2, 2, 11, 11);
        break;
    default:
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(3, 3, 12, 12);
        painter.drawLine(12, 3, 3, 12);
        break;
    }
    return picture;
}

// An object that is not a TSelectedAbleObject has no category check to fail and counts as
// permitted, and so does null.
bool Permitted(osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return !selectable || selectable->GetCategoriesPermited();
}

// Empty stands both for an object without a code and for one whose class has none; LinkChosen then
// copies without asking.
QString PersistentCodeOf(osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable ? selectable->GetPersistentCode() : QString();
}

QString DisplayOf(osys::Object* object) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root ? root->GetDisplayValue() : QString();
}

} // namespace

TfrmClassLeafEditor::TfrmClassLeafEditor(QWidget* owner, TObjectSpace* space) : TObjectSpaceForm(owner) {
    setObjectName(QStringLiteral("frmClassLeafEditor"));
    SetObjectSpace(space);
    for (int kind = 0; kind < 3; ++kind)
        pictures_[kind] = LinkPicture(kind);
    auto* layout = new QVBoxLayout(this);
    pnProperties = new QWidget(this);
    pnProperties->setObjectName(QStringLiteral("pnProperties"));
    pnProperties->setLayout(new QVBoxLayout);
    layout->addWidget(pnProperties, 1);
    // The pane is optional: without the service properties_ stays null, so later uses test it
    // first.
    if (const auto& makePane = ClientServices().LegacyPropertiesPane) {
        properties_ = makePane(pnProperties);
        // A changed property may move the leaf to another class: its link is checked again.
        if (properties_)
            properties_->SetOnValueChanged([this](osys::Object*) { PropertiesChanged(); });
    }

    auto* box = new QGroupBox(QStringLiteral("Связанный объект справочника Qorvald"), this);
    auto* boxLayout = new QVBoxLayout(box);
    auto* codeRow = new QHBoxLayout;
    imgLink = new QLabel(box);
    imgLink->setObjectName(QStringLiteral("imgLink"));
    codeRow->addWidget(imgLink);
    auto* codeLabel = new QLabel(QStringLiteral("Код:"), box);
    codeRow->addWidget(codeLabel);
    edCode = new QLineEdit(box);
    edCode->setObjectName(QStringLiteral("edCode"));
    edCode->setReadOnly(true);
    codeLabel->setBuddy(edCode);
    codeRow->addWidget(edCode, 1);
    boxLayout->addLayout(codeRow);
    auto* linkRow = new QHBoxLayout;
    edLinked = new QLineEdit(box);
    edLinked->setObjectName(QStringLiteral("edLinked"));
    edLinked->setReadOnly(true);
    linkRow->addWidget(edLinked, 1);
    btnChoose = new QPushButton(QStringLiteral("..."), box);
    btnChoose->setObjectName(QStringLiteral("btnChoose"));
    linkRow->addWidget(btnChoose);
    boxLayout->addLayout(linkRow);
    auto* actionRow = new QHBoxLayout;
    chkSyncCode = new QCheckBox(QStringLiteral("Синхронизировать код материала"), box);
    chkSyncCode->setObjectName(QStringLiteral("chkSyncCode"));
    actionRow->addWidget(chkSyncCode, 1);
    btnUnlink = new QPushButton(QStringLiteral("У&далить связь"), box);
    btnUnlink->setObjectName(QStringLiteral("btnUnlink"));
    actionRow->addWidget(btnUnlink);
    boxLayout->addLayout(actionRow);
    layout->addWidget(box);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("Выход"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    ConnectGuarded(btnChoose, &QPushButton::clicked, this, &TfrmClassLeafEditor::Choose);
    ConnectGuarded(btnUnlink, &QPushButton::clicked, this, &TfrmClassLeafEditor::Unlink);
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 420);
}

// Sets the mode before UpdateControls, which reads it through ChooseAllowed and UnlinkAllowed.
// Null is accepted for the leaf and leaves the code field empty.
void TfrmClassLeafEditor::Bind(TClassificationLeaf* leaf, int mode) {
    mode_ = mode;
    QString caption;
    GetEditModeCaption(mode, caption);
    setWindowTitle(caption);
    // A leaf the library cannot read counts as none.
    leaf_ = nullptr;
    QString code;
    if (leaf) {
        // Both reads are a trial, and the class id itself is not used. leaf_ is set only after
        // both succeed, so a leaf that fails either one is never bound.
        try {
            code = leaf->GetCode();
            leaf->GetExtClassID();
            leaf_ = leaf;
        } catch (const std::exception& e) {
            // The database's refusal is no answer of this kind: it goes up to be told.
            if (IsDatabaseError(e))
                throw;
            // GetCode may have succeeded before GetExtClassID threw, so the code already read is
            // dropped with the leaf.
            code.clear();
        }
    }
    edCode->setText(code);
    // The pane gets leaf_, not the parameter, so a leaf that could not be read reaches it as null.
    if (properties_)
        properties_->SetLeaf(leaf_);
    UpdateControls();
}

// The deletion test runs on each call because the leaf can be deleted while the window holds its
// pointer. Other methods should go through here rather than read leaf_.
TClassificationLeaf* TfrmClassLeafEditor::Leaf() const {
    return leaf_ && !leaf_->isDeleted() ? leaf_ : nullptr;
}

// Null when any link of the chain is absent: space, configuration, dispatcher or active routine.
// Both permission rules then answer false.
TClassificationRoutine* TfrmClassLeafEditor::ActiveRoutine() const {
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    TClassificationDispatcher* dispatcher = config ? config->GetClassificationDispatcher() : nullptr;
    return dispatcher ? dispatcher->GetActiveRoutine() : nullptr;
}

// A link to a deleted object counts as no link, so the picture, the text and the button rules all
// treat it alike.
osys::Object* TfrmClassLeafEditor::LinkedObject() const {
    TClassificationLeaf* leaf = Leaf();
    osys::Object* linked = leaf ? leaf->GetProtoType() : nullptr;
    return linked && !linked->isDeleted() ? linked : nullptr;
}

// The result also indexes pictures_, which has three entries, so a new kind needs a larger array
// and its own case in LinkPicture.
int TfrmClassLeafEditor::LinkKind() const {
    osys::Object* linked = LinkedObject();
    if (!linked)
        return 0;
    return dynamic_cast<TMaterial*>(linked) ? 1 : 2;
}

bool TfrmClassLeafEditor::ChooseAllowed() const {
    TClassificationLeaf* leaf = Leaf();
    TClassificationRoutine* routine = ActiveRoutine();
    if (!leaf || !routine || !routine->GetCanUpdateClassificationLeaf() || mode_ == dmInform)
        return false;
    // Only leaves of these two classes can be linked.
    if (!ClassificationLeafIsMaterial(leaf) && !ClassificationLeafIsSortamentEx(leaf))
        return false;
    // Choosing anew would replace the present link, so the user needs permission for the object
    // linked now. A leaf without a link passes.
    osys::Object* linked = LinkedObject();
    return !linked || Permitted(linked);
}

// Differs from ChooseAllowed in two ways: a link must exist, and the leaf's class is not tested,
// so a leaf that is neither material nor sortament can still be unlinked.
bool TfrmClassLeafEditor::UnlinkAllowed() const {
    TClassificationRoutine* routine = ActiveRoutine();
    osys::Object* linked = LinkedObject();
    return Leaf() && routine && routine->GetCanUpdateClassificationLeaf() && mode_ != dmInform && linked &&
           Permitted(linked);
}

// Rereads everything from the leaf and its link. Without a leaf the code field keeps the text Bind
// gave it.
void TfrmClassLeafEditor::UpdateControls() {
    const int kind = LinkKind();
    imgLink->setPixmap(pictures_[kind]);
    imgLink->setProperty("linkKind", kind);
    ShowFieldText(edLinked, DisplayOf(LinkedObject()));
    if (TClassificationLeaf* leaf = Leaf())
        edCode->setText(leaf->GetCode());
    // Without the catalogue's picker there is nothing to choose from.
    const bool choose = bool(ClientServices().SelectLegacyPrototype) && ChooseAllowed();
    btnChoose->setEnabled(choose);
    chkSyncCode->setEnabled(choose);
    btnUnlink->setEnabled(UnlinkAllowed());
}

void TfrmClassLeafEditor::Choose() {
    TClassificationLeaf* leaf = Leaf();
    const auto& select = ClientServices().SelectLegacyPrototype;
    if (!leaf || !select || !btnChoose->isEnabled())
        return;
    // The picker answers the present link when nothing was chosen: that is no new choice.
    osys::Object* chosen = select(ObjectSpace, leaf);
    // Null and the present link both skip LinkChosen, so neither brings up its questions again.
    if (chosen && chosen != LinkedObject())
        LinkChosen(chosen);
    UpdateControls();
}

// The checks and the question about the other leaf come before the first change, so a false result
// means both links are as they were.
bool TfrmClassLeafEditor::LinkChosen(osys::Object* chosen) {
    TClassificationLeaf* leaf = Leaf();
    auto* target = dynamic_cast<TPropHavingObject*>(chosen);
    if (!leaf || !target || target->isDeleted())
        return false;
    // Another object of the same classifier linked to the chosen one gives it up first.
    TClassificationLeaf* other = nullptr;
    // Leaves with a different routine key are passed over, so the same object may stay linked from
    // another classifier.
    for (TClassificationLeaf* linked : target->GetClassificationLeaf())
        if (linked && linked != leaf && !linked->isDeleted() &&
            linked->GetRoutineKey() == leaf->GetRoutineKey())
            other = linked;
    if (other) {
        const QString question =
            FillPercentS(LocalizeString(QStringLiteral(
                             "Объект внешнего классификатора уже связан с \"%s\"\nПереназначить?")),
                         {other->GetDisplayValue()});
        if (!ConfirmWarningDlg(question))
            return false;
        // The old link is released before the new one is set, so the two leaves do not share the
        // target in between.
        other->SetProtoType(nullptr);
    }
    leaf->SetProtoType(target);
    // The link is already made here and stands whatever happens to the code. With code "B2", a
    // target holding "B2" or nothing is synchronised at once, one holding "A1" only after a yes;
    // an empty leaf code gives just a warning.
    if (chkSyncCode->isChecked()) {
        const QString code = leaf->GetCode();
        const QString current = PersistentCodeOf(target);
        if (code.isEmpty())
            ShowWarning(LocalizeString(QStringLiteral("Отсутствует код материала")));
        else if (current.isEmpty() || current == code ||
                 ConfirmWarningDlg(LocalizeString(
                     QStringLiteral("Связанный объект имеет код материала.\nЗаменить его значение кодом "
                                    "материала внешнего классификатора?"))))
            SyncCode();
    }
    UpdateControls();
    return true;
}

// Reads the leaf and its link afresh, so it must run after SetProtoType. LinkChosen calls it for a
// new link and Finish calls it on closing.
void TfrmClassLeafEditor::SyncCode() {
    TClassificationLeaf* leaf = Leaf();
    osys::Object* linked = LinkedObject();
    if (!chkSyncCode->isChecked() || !leaf || !linked)
        return;
    const QString code = leaf->GetCode();
    // The code comes from the library: one longer than the object can keep is not cut down.
    const osys::MemberInfo* member = linked->findMember(QStringLiteral("code"));
    if (!member)
        return;
    // A length of 0 or less means no limit is checked. With a length of 20, a code of 20
    // characters is stored, while one of 21 gives the warning and leaves the object untouched.
    if (member->length > 0 && code.size() > member->length) {
        ShowWarning(
            FillPercentS(LocalizeString(QStringLiteral("Код материала внешнего классификатора длиннее "
                                                       "%s символов: код объекта не изменен.")),
                         {QString::number(member->length)}));
        return;
    }
    // Only these two classes receive the code; a linked object of another class is left unchanged
    // even if it has a code member.
    if (auto* material = dynamic_cast<TMaterial*>(linked)) {
        material->SetCode(code);
        material->SetAbility(1);
        material->TmpFlagOn(kFlagCodeFromClassifier);
    } else if (auto* instance = dynamic_cast<TSortamentEx*>(linked)) {
        instance->SetCode(code);
    }
}

void TfrmClassLeafEditor::Unlink() {
    TClassificationLeaf* leaf = Leaf();
    osys::Object* linked = LinkedObject();
    if (!leaf || !linked)
        return;
    // The object's code is offered for deletion only when it equals the leaf's: with "B2" on both
    // sides the question appears, with "A1" on the object its code stays unasked.
    const QString code = leaf->GetCode();
    // An empty code is no code to clear.
    if (!code.isEmpty() && PersistentCodeOf(linked) == code &&
        ConfirmDlg(FillPercentS(LocalizeString(QStringLiteral("Удалить код объекта \"%s\"?")),
                                {DisplayOf(linked)}))) {
        if (auto* material = dynamic_cast<TMaterial*>(linked))
            material->SetCode(QString());
        else if (auto* instance = dynamic_cast<TSortamentEx*>(linked))
            instance->SetCode(QString());
    }
    // Reached whatever the answer was: a no keeps the object's code, but the link still goes.
    leaf->SetProtoType(nullptr);
    UpdateControls();
}

// The class check comes first because it can change the link that UpdateControls then shows.
void TfrmClassLeafEditor::PropertiesChanged() {
    if (TClassificationLeaf* leaf = Leaf())
        leaf->ValidateClassID(false);
    UpdateControls();
}

// The check precedes SyncCode so that the code goes to the object still linked afterwards, or
// nowhere if the link is gone.
void TfrmClassLeafEditor::Finish() {
    if (TClassificationLeaf* leaf = Leaf())
        leaf->ValidateClassID(false);
    SyncCode();
}

bool ShowClassLeafEditor(TObjectSpace* space, const TDialogSettings* settings, TClassificationLeaf* leaf,
                         QWidget* owner) {
    TfrmClassLeafEditor window(owner, space);
    TUndoManager* undo = window.GetUndoManager();
    // The block opens before Bind so that all changes made through the window fall inside it. A
    // space without an undo manager is accepted, and the changes are then simply not grouped.
    if (undo)
        undo->BeginChanges();
    try {
        window.Bind(leaf, settings ? int(settings->Mode) : int(dmEdit));
        window.exec();
        // Runs inside the try, so a failure while closing cancels the whole block, including
        // changes made earlier in the dialog.
        window.Finish();
    } catch (...) {
        if (undo)
            undo->CancelChanges();
        throw;
    }
    if (undo)
        undo->CommitChanges();
    // Leaf() is null when the leaf was deleted meanwhile or could not be read in Bind; there is
    // then nothing to reload.
    if (TClassificationLeaf* bound = window.Leaf())
        ReloadClassificationElement(bound);
    return true;
}
