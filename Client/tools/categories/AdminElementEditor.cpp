// The editor of one category group or category: its name, unique among the elements of the same
// class in its group, and its description.
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/categories/AdminCategories.h"
#include "Client/tools/common/NameDescriptionEditor.h"
#include "Client/ui/DescriptionEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {

// Edits one category element through the shared name and description editor, adding a check of the
// name against the element's siblings. EditAdminElement drives it: it builds the window, calls
// Prevalidate so that the OK button starts in the right state, runs it modally and reads Confirmed
// afterwards. Validate runs the base check and then AdminElementNameIsUnique, which is a free
// function so that it can be used without the window. In add mode the element already exists when
// the window opens, so an unconfirmed run ends with its deletion.
class TfrmAdminElementEditor : public TfrmNameDescriptionEditor {
public:
    TfrmAdminElementEditor(QWidget* owner, TAdmElement* element, int mode)
        : TfrmNameDescriptionEditor(owner, FindObjectSpace(element), {TAdmElement::ClassName, "name"}),
          element_(element) {
        setObjectName(QStringLiteral("frmAdminElementEditor"));
        lblName->setText(dynamic_cast<TAdmCategoryGroup*>(element)
                             ? QStringLiteral("Наименование группы категорий")
                             : QStringLiteral("Наименование категории"));
        original_ = element->GetName();
        Bind(element, original_, mode);
        btnOK->setEnabled(false);
        UpdateCancelCaption();
    }

    // The validation before the window shows: it enables "O&K" (and warns of a duplicate at once).
    void Prevalidate() { btnOK->setEnabled(Validate()); }

protected:
    // The sibling check may pop up a warning, so it runs only after the base check has passed.
    bool Validate() override {
        return TfrmNameDescriptionEditor::Validate() && AdminElementNameIsUnique(element_, TrimmedName());
    }
    // While the user types, only emptiness is tested. The sibling check stays in Validate, because
    // here it could raise a warning box on each keystroke.
    void Edited(bool name) override {
        if (name && Mode() != dmInform)
            btnOK->setEnabled(!TrimmedName().isEmpty());
        UpdateCancelCaption();
    }
    void StoreName(const QString& trimmed) override { element_->SetName(trimmed); }

private:
    // "О&тмена" once something was changed, "&Закрыть" while nothing was.
    void UpdateCancelCaption() {
        // The name is compared with its starting text, so typing a letter and erasing it brings
        // "&Закрыть" back. The description relies on the document's modified flag instead.
        const bool changed = Mode() != dmInform &&
                             (edName->text() != original_ || Description->RichEdit->document()->isModified());
        btnCancel->setText(changed ? QStringLiteral("О&тмена") : QStringLiteral("&Закрыть"));
    }

    TAdmElement* element_;
    QString original_;
};

} // namespace

// Not a silent test: a clash also shows a warning. The sibling's name is trimmed here, but the
// caller must trim its own. Case is ignored, so a sibling " Цвет " clashes with "цвет". An element
// without a group has no siblings and passes.
bool AdminElementNameIsUnique(TAdmElement* element, const QString& trimmedName) {
    TAdmCategoryGroup* group = element ? element->GetPartOf() : nullptr;
    if (!group)
        return true;
    const bool isGroup = dynamic_cast<TAdmCategoryGroup*>(element) != nullptr;
    bool unique = true;
    for (TAdmElement* sibling : group->GetParts()) {
        // Classes must match, so a group and a category in the same parent may share a name.
        if (!sibling || sibling == element || sibling->isDeleted() ||
            sibling->classInfo() != element->classInfo())
            continue;
        if (sibling->GetName().trimmed().compare(trimmedName, Qt::CaseInsensitive) != 0)
            continue;
        unique = false;
        const QString text =
            isGroup ? QStringLiteral("Группа категорий \"%s\" уже присутствует в выбранной группе.")
                    : QStringLiteral("Категория \"%s\" уже присутствует в выбранной группе.");
        // One pass: a "%s" inside the name stays as typed.
        ShowWarning(LocalizeString(text).replace(QLatin1String("%s"), trimmedName));
    }
    return unique;
}

bool EditAdminElement(TAdmElement* element, int mode, QWidget* owner) {
    if (!element)
        return false;
    bool confirmed = false;
    {
        // The inner scope destroys the editor, which keeps a raw pointer to the element, before
        // the element can be deleted below.
        TfrmAdminElementEditor editor(owner, element, mode);
        editor.Prevalidate();
        editor.exec();
        confirmed = editor.Confirmed();
    }
    if (mode == dmAdd && !confirmed && !element->isDeleted())
        element->deleteObject();
    return confirmed;
}
