// The one-step wizards that make, change and show the codifier's reference objects: templates,
// attributes, code tables, template items and groups. Each runs on the reference objects' wizard
// driver (new, update and view modes, the description panel, undo of a cancelled run).
#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/wizard/kxWizardBaseForm.h" // the wizard window the driver's pointers name

#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class TCodificationAttribute;
class TCodificationGroup;
class TCodificationTable;
class TCodificationTemplate;
class TCodificationTemplateItem;

// What the five forms share: the wizard control with its one step on pnMain (the step's caption is
// the wizard's), the description panel the driver docks into, and the form's handlers in the order
// the driver chains its own after them.
class TfrmCodificationWizard : public TObjectSpaceForm, public IWizardHostForm {
    Q_OBJECT
public:
    TfrmCodificationWizard(const QString& name, const QString& caption, const QSize& minSize,
                           QWidget* parent = nullptr);
    ~TfrmCodificationWizard() override;

    QWidget* FormWidget() override { return this; }
    TkxCustomWizard* WizardControl() override { return Wizard; }
    void SetHostObjectSpace(TObjectSpace* space) override { SetObjectSpace(space); }
    QWidget* DescriptionPanel() override { return pnDescription; }
    void SetRootObject(osys::Object* object) override { Root = object; }
    void BindDriver(TqorWizard* driver) override { Driver = driver; }

    TkxCustomWizard* Wizard = nullptr;
    QWidget* pnMain = nullptr;
    QWidget* pnDescription = nullptr;
    TqorWizard* Driver = nullptr;
    osys::Object* Root = nullptr; // the edited object (the driver's)

protected:
    // Fills the controls from the object.
    virtual void Setup() = 0;
    // The control that gets the focus when the window shows.
    virtual QWidget* FirstField() const = 0;
    virtual bool StepComplete() const = 0;
    // Writes the fields whose change makes the wizard changed.
    virtual void WriteCheckSum(TDataStream& stream) const = 0;
    // Writes the fields into the object; false keeps the wizard open.
    virtual bool Apply() = 0;

    // A field changed: the wizard checks completeness again.
    void FieldChanged();
    bool Editable() const;
    QLineEdit* AddEdit(const QString& caption, const QString& name, TStoredText stored);
    QLabel* AddLabel(const QString& caption, QWidget* buddy);
    QVBoxLayout* Fields() const { return fields_; }

private:
    QVBoxLayout* fields_ = nullptr;
};

class TfrmCodificationTemplateWizard : public TfrmCodificationWizard {
    Q_OBJECT
public:
    explicit TfrmCodificationTemplateWizard(QWidget* parent = nullptr);
    QLineEdit* edName;

protected:
    void Setup() override;
    QWidget* FirstField() const override;
    bool StepComplete() const override;
    void WriteCheckSum(TDataStream& stream) const override;
    bool Apply() override;
};

class TfrmCodificationAttributeWizard : public TfrmCodificationWizard {
    Q_OBJECT
public:
    explicit TfrmCodificationAttributeWizard(QWidget* parent = nullptr);
    QLineEdit* edName;
    QComboBox* cbTopic; // the topics the user codes by, each with its object

protected:
    void Setup() override;
    QWidget* FirstField() const override;
    bool StepComplete() const override;
    void WriteCheckSum(TDataStream& stream) const override;
    bool Apply() override;
};

class TfrmCodificationTableWizard : public TfrmCodificationWizard {
    Q_OBJECT
public:
    explicit TfrmCodificationTableWizard(QWidget* parent = nullptr);
    QLineEdit* edName;
    QSpinBox* seCodeSize;
    QComboBox* cbAttribute;

protected:
    void Setup() override;
    QWidget* FirstField() const override;
    bool StepComplete() const override;
    void WriteCheckSum(TDataStream& stream) const override;
    bool Apply() override;
};

class TfrmCodificationTemplateItemWizard : public TfrmCodificationWizard {
    Q_OBJECT
public:
    explicit TfrmCodificationTemplateItemWizard(QWidget* parent = nullptr);
    QRadioButton* rbTable;    // "Связан с таблицей кодификации"
    QListWidget* blhTables;   // visible only while rbTable is chosen
    QRadioButton* rbTypoSize; // "Типоразмер"
    TCodificationTemplate* Template = nullptr;

    // The tables the list offers for a mode (0 new, 1 update, other view), ordered by name: tables
    // that are not hidden and no other item of the template uses; in update mode the item's own
    // table too; in view mode only the item's own table.
    static QList<TCodificationTable*> OfferedTables(osys::ocl::Evaluator& ocl,
                                                    TCodificationTemplateItem* item,
                                                    TCodificationTemplate* owner, int mode);

protected:
    void Setup() override;
    QWidget* FirstField() const override;
    bool StepComplete() const override;
    void WriteCheckSum(TDataStream& stream) const override;
    bool Apply() override;

private:
    TCodificationTable* ChosenTable() const;
    void KindChanged();
};

class TfrmCodificationGroupWizard : public TfrmCodificationWizard {
    Q_OBJECT
public:
    explicit TfrmCodificationGroupWizard(QWidget* parent = nullptr);
    QLineEdit* edName;
    QLineEdit* edCode;
    QCheckBox* cbRoot; // "Корневая группа"
    TCodificationGroup* Parent = nullptr;

protected:
    void Setup() override;
    QWidget* FirstField() const override;
    bool StepComplete() const override;
    void WriteCheckSum(TDataStream& stream) const override;
    bool Apply() override;
};

// The entries: each answers the new or edited object, none when the user cancelled. mode is the
// driver's (0 new, 1 update, 2 view).
TCodificationTemplate* EditCodificationTemplate(TObjectSpace* space, int mode, TCodificationTemplate* object);
TCodificationAttribute* EditCodificationAttribute(TObjectSpace* space, int mode,
                                                  TCodificationAttribute* object);
TCodificationTable* EditCodificationTable(TObjectSpace* space, int mode, TCodificationTable* object);
TCodificationTemplateItem* EditCodificationTemplateItem(TObjectSpace* space, int mode,
                                                        TCodificationTemplate* owner,
                                                        TCodificationTemplateItem* object);
TCodificationGroup* EditCodificationGroup(TObjectSpace* space, int mode, TCodificationGroup* object,
                                          TCodificationGroup* parent);

// A group among the siblings with the same code (trimmed, ignoring letter case), other than the group
// itself; the siblings are the root groups when root is set or there is no parent, else the parent's
// members. None for an empty code.
TCodificationGroup* FindSiblingGroupByCode(osys::ocl::Evaluator& ocl, TCodificationGroup* parent, bool root,
                                           const QString& code, TCodificationGroup* except);

// Gives the editor dispatch its five codification openers (start-up; tests call it too).
void RegisterCodificationWizards();
