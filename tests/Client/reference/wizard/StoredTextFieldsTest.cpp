// Every edit field of the catalogue's windows that holds a stored text takes the width of the member's
// column as the model declares it, so that a text the field takes is never refused by the save for its
// length: a table of the windows with the member of each of their fields, read from the windows as
// made. A field the user may type in that the table does not name is a fault too: a new field must say
// what it holds.
#include "tests/Client/reference/wizard/WizardTestSupport.h"

#include "Client/catalogue/copy/CloneObjectImpl.h"
#include "Client/catalogue/properties/PropDefFilter.h"
#include "Client/catalogue/propvalues/TextPropValueEditorImpl.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/reference/codifier/CodificationWizards.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/instances/SortamentExWizard.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/reference/propdefs/EnumItemEditor.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/reference/sortaments/SortamentWizard.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/tools/common/NameDescriptionEditor.h"
#include "Client/ui/SetupTools.h"
#include "Client/ui/StoredTextField.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <functional>
#include <memory>

using namespace wizardtest;

namespace {

struct TFieldsCase {
    const char* window;
    std::function<QWidget*(DriverFixture&)> make;
    // Field (its object name, or its list's for the text of an editable list) -> "Class.member", or "(what)"
    // for a text that is not stored.
    QMap<QString, QString> fields;
};

class StoredTextFields : public DriverFixture {
public:
    TObjectSpace& Space() { return space; }
    TPropDef* Def(int type) {
        auto* def = named<TPropDef>(QStringLiteral("Исполнение"));
        def->SetPropType(type);
        return def;
    }
};

// The width the model gives the member; the member must exist.
int Width(const QString& member) {
    const osys::ClassInfo* cls =
        LoadBusinessClassesModel()->findClass(member.section(QLatin1Char('.'), 0, 0));
    const osys::MemberInfo* m = cls ? cls->findMember(member.section(QLatin1Char('.'), 1)) : nullptr;
    EXPECT_NE(m, nullptr) << member.toStdString();
    return m && m->textWidth() > 0 ? m->textWidth() : 32767;
}

// The fields of the window the user may type in, by name.
QMap<QString, QLineEdit*> EditableFields(QWidget* window) {
    QMap<QString, QLineEdit*> out;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (edit->isReadOnly() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            continue;
        QString name = edit->objectName();
        if (auto* list = qobject_cast<QComboBox*>(edit->parentWidget()); list && list->lineEdit() == edit)
            name = list->objectName();
        out.insert(name.isEmpty() ? QStringLiteral("(unnamed)") : name, edit);
    }
    return out;
}

template <class F> std::function<QWidget*(DriverFixture&)> Make(F make) {
    return [make](DriverFixture& f) -> QWidget* { return make(static_cast<StoredTextFields&>(f)); };
}

const QString kName = QStringLiteral("NameAbleObject.name");

TEST_F(StoredTextFields, EveryFieldOfAStoredTextTakesItsColumnsWidth) {
    static TSortamentWizardRun sortamentRun;
    static TDocumWizardRun documentRun;
    const TFieldsCase cases[] = {
        {"material",
         Make([](auto&) { return new TfrmMaterialWizard; }),
         {{"edName", "Material.name"}, {"edCode", "Material.code"}}},
        {"sortament",
         Make([](auto&) { return new TfrmSortamentWizard(&sortamentRun); }),
         {{"edName", "Sortament.name"}}},
        {"sortament instance",
         Make([](auto&) { return new TfrmSortamentExWizard; }),
         {{"edCode", "SortamentEx.code"}}},
        {"leaf",
         Make([](auto&) { return new TfrmTreeLeafWizard("frmLeaf", "Leaf", false, {}); }),
         {{"edName", kName}}},
        {"leaf with a name list",
         Make([](auto&) { return new TfrmTreeLeafWizard("frmLeaf", "Leaf", true, {}); }),
         {{"edName", kName}}},
        {"group", Make([](auto&) { return new TfrmGroupWizard; }), {{"edName", kName}}},
        {"property definition",
         Make([](auto&) { return new TfrmPropDefWizard; }),
         {{"edName", "PropDef.name"}, {"edCode", "PropDef.code"}}},
        {"enumeration value",
         Make([](StoredTextFields& f) { return new TfrmEnumItemEditor(wmInsert, f.Def(1), nullptr); }),
         {{"edValue", "PropDefEnumItem.itemValue"}}},
        {"set value",
         Make([](StoredTextFields& f) { return new TfrmEnumItemEditor(wmInsert, f.Def(4), nullptr); }),
         {{"edCode", "PropDefEnumItem.code"}}},
        {"document",
         Make([](auto&) { return new TfrmDocumWizard(documentRun); }),
         {{"edName", "GOST.name"}, {"edTitle", "GOST.title"}, {"edURL", "GOST.url"}}},
        {"copy", Make([](auto&) { return new TfrmCloneObject; }), {{"edName", kName}}},
        {"tools",
         Make([](auto&) { return new TfrmSetupTools; }),
         {{"edCaption", "ExternalTool.caption"},
          {"edProgram", "ExternalTool.executable"},
          {"edWorkDir", "ExternalTool.workDir"},
          {"edParams", "ExternalTool.params"}}},
        {"text value",
         Make([](auto&) { return new TfrmTextPropValueEditor; }),
         {{"edText", "PropValue.textValue"}}},
        {"property filter",
         Make([](auto&) { return new TfrmPropDefFilterEditor; }),
         {{"edName", "PropDefFilter.name"}}},
        {"category",
         Make([](StoredTextFields& f) {
             // The category editor's form as it makes it, without the element it writes.
             struct TCategoryForm : TfrmNameDescriptionEditor {
                 using TfrmNameDescriptionEditor::TfrmNameDescriptionEditor;
                 void Edited(bool) override {}
                 void StoreName(const QString&) override {}
             };
             return new TCategoryForm(nullptr, &f.Space(), {TAdmElement::ClassName, "name"});
         }),
         {{"edName", "AdmElement.name"}}},
        {"codification template",
         Make([](auto&) { return new TfrmCodificationTemplateWizard; }),
         {{"edName", "CodificationTemplate.name"}}},
        {"codification attribute",
         Make([](auto&) { return new TfrmCodificationAttributeWizard; }),
         {{"edName", "CodificationAttribute.name"}}},
        {"codification table",
         Make([](auto&) { return new TfrmCodificationTableWizard; }),
         {{"edName", "CodificationTable.name"}}},
        {"codification template item",
         Make([](auto&) { return new TfrmCodificationTemplateItemWizard; }),
         {}},
        {"codification group",
         Make([](auto&) { return new TfrmCodificationGroupWizard; }),
         {{"edName", "CodificationGroup.name"}, {"edCode", "CodificationGroup.code"}}},
    };
    for (const TFieldsCase& c : cases) {
        SCOPED_TRACE(c.window);
        std::unique_ptr<QWidget> window(c.make(*this));
        const QMap<QString, QLineEdit*> found = EditableFields(window.get());
        for (auto it = found.begin(); it != found.end(); ++it) {
            const QString expected = c.fields.value(it.key());
            EXPECT_FALSE(expected.isEmpty()) << "a field the table does not name: " << it.key().toStdString();
            if (expected.isEmpty() || expected.startsWith(QLatin1Char('(')))
                continue; // a text that is not stored
            EXPECT_EQ(it.value()->property(StoredTextProperty).toString(), expected)
                << it.key().toStdString();
            EXPECT_EQ(it.value()->maxLength(), Width(expected)) << it.key().toStdString();
        }
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            EXPECT_TRUE(found.contains(it.key())) << "no field " << it.key().toStdString();
    }
}

// A text the save still refuses for its length is told by the caption of the field that edits it while
// the field's window exists (the wizard whose OK saves has closed by then, and is still made), and never
// by the model's class and member names.
TEST_F(StoredTextFields, ARefusalForLengthNamesTheFieldsCaption) {
    InstallStoredTextCaptions();
    const auto refusal = [this] {
        steel->SetCode(QString(51, QLatin1Char('K')));
        QString text;
        try {
            space.SystemPersistence()->save();
            ADD_FAILURE() << "the save went through";
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        }
        steel->SetCode(QStringLiteral("K"));
        return text;
    };
    {
        TfrmMaterialWizard window;
        EXPECT_EQ(refusal(),
                  QStringLiteral("Изменения не сохранены: значение поля \"Код материала\" длиннее 50 "
                                 "символов."));
    }
    EXPECT_EQ(refusal(), QStringLiteral("Изменения не сохранены: текст длиннее 50 символов."));
}

} // namespace
