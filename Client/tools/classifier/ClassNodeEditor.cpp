// The group editor of the outside classifier: the shared name-and-description editor with the root
// box.
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"

#include "Client/tools/classifier/ClassifierEditors.h"
#include "Client/ui/DescriptionEditor.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The help topics of adding a group and of changing or viewing one.
constexpr int kHelpAdding = 22;
constexpr int kHelpChanging = 936;

// Whether the library lets a group be made without a parent; false without a library or when it does
// not say.
bool RootGroupCreatable(TObjectSpace* space) {
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    TClassificationDispatcher* dispatcher = config ? config->GetClassificationDispatcher() : nullptr;
    if (!dispatcher)
        return false;
    try {
        return dispatcher->CanCreateObject(QString::fromUtf8(TClassificationNode::ClassName), QString());
    } catch (...) {
        TellLater(std::current_exception());
        return false;
    }
}

} // namespace

TfrmClassNodeEditor::TfrmClassNodeEditor(QWidget* owner, TObjectSpace* space, TClassificationNode* node,
                                         int mode)
    : TfrmNameDescriptionEditor(owner, space, {TClassificationNode::ClassName, "name"}), node_(node) {
    setObjectName(QStringLiteral("frmClassNodeEditor"));
    lblName->setText(QStringLiteral("Наименование"));
    chkRoot = new QCheckBox(QStringLiteral("Корне&вая группа"), this);
    chkRoot->setObjectName(QStringLiteral("chkRoot"));
    ExtraLayout()->addWidget(chkRoot);
    // A node the add command made and that is not stored yet is being added, whatever the caller said.
    if (node->GetTmpOptions() == kNewClassNodeMarker)
        mode = dmAdd;
    ShowHelpButton(mode == dmAdd ? kHelpAdding : kHelpChanging);
    chkRoot->setChecked(node->GetPartOfG() == nullptr);
    chkRoot->setEnabled(mode == dmAdd && RootGroupCreatable(space));
    Bind(node, node->GetName(), mode);
    Edited(true);
}

void TfrmClassNodeEditor::Edited(bool) {
    btnOK->setEnabled(Validate());
    if (Mode() == dmInform)
        btnCancel->setText(QStringLiteral("В&ыход"));
}

void TfrmClassNodeEditor::StoreName(const QString& trimmed) {
    node_->SetName(trimmed);
    if (chkRoot->isChecked())
        node_->SetPartOfG(nullptr);
}

bool ShowClassNodeEditor(TObjectSpace* space, const TDialogSettings* settings, TClassificationNode* node,
                         QWidget* owner) {
    if (!node)
        return false;
    TfrmClassNodeEditor editor(owner, space, node, settings ? int(settings->Mode) : int(dmEdit));
    editor.exec();
    return editor.Confirmed();
}
