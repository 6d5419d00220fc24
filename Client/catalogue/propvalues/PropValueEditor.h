#pragma once
// The property value dialog: the one place where a single property value of an object is entered,
// changed or viewed. It shows the definition, the context and the definition's description, docks the
// value editor of the definition's kind and, on OK, finds or makes the target value and writes the
// editor into it.

#include "Client/catalogue/propvalues/CustomPropValueEditor.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TfrmDescriptionEditor;
class TIdleJob;

// The editor class of a definition's kind: 0 numeric, 1 enumeration, 2 text, 3 yes/no, 4 enumeration
// set, 5 colour; none for any other kind (or no definition).
const TPropValueEditorClass* EditorClassForPropDef(TPropDef* definition);

class TfrmPropValueEditor : public TObjectSpaceForm, public INoFormPlacement {
    Q_OBJECT
public:
    explicit TfrmPropValueEditor(QWidget* parent = nullptr);
    ~TfrmPropValueEditor() override;

    QString FormClassName() const override { return QStringLiteral("TfrmPropValueEditor"); }
    void SetObjectSpace(TObjectSpace* space) override;

    // The dialog's state as the openers set it up.
    void ApplyMode(const TPropValueDialogMode& mode);
    void ApplySettings(TPropValueEditorSettings* settings);
    void SetOwner(TPropHavingObject* owner);
    void SetEditingValue(TPropValue* value);
    void SetPropDef(TPropDef* definition);
    void SetContext(TContext* context);
    // The last definition and context of the run, when they fit the owner.
    void RestoreLastChoice();
    void UpdateOK();
    // Shows the panels by the flags (hiding one shrinks the form by its height).
    void ShowPanels(bool propDef, bool context, bool description);

    // What the definition and context pickers hand back: a choice locked against deletion is refused
    // (the object space is told, notification 1); any other is taken. True when taken.
    bool AcceptChosenPropDef(TPropDef* definition);
    bool AcceptChosenContext(TContext* context);

    // OK: find or make the target, write the editor into it, tell the caller. False when the dialog
    // stays open (a question answered No, an error, continuous input).
    bool ConfirmValue();

    int Mode() const { return mode_; }
    TPropDef* GetPropDef() const;
    TContext* GetContext() const;
    TPropHavingObject* GetOwner() const;
    TPropValue* GetEditingValue() const;
    TfrmCustomPropValueEditor* Editor() const { return editor_; }
    bool Accepted() const { return accepted_; }

    QWidget* pnContext = nullptr;
    QLineEdit* edContext = nullptr;
    QAction* actContextButton = nullptr;
    QToolButton* btnDelContext = nullptr;
    QWidget* pnPropDef = nullptr;
    QLineEdit* edPropDef = nullptr;
    QAction* actPropDefButton = nullptr;
    QWidget* pnDescription = nullptr;
    TfrmDescriptionEditor* PropDefDescription = nullptr;
    QGroupBox* gbMeaning = nullptr;
    QWidget* pnDockSite = nullptr;
    QCheckBox* cbContinue = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnExit = nullptr;

    // The remembered definition and context keys of the run; tests reset them.
    static QString LastPropDefKey();
    static QString LastContextKey();
    static void ResetLastChoice();

    // Closing, however it closes: the editor cleared, OnClose, the choice remembered.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PropDefButtonClick();
    void ChoosePropDef();
    void ContextButtonClick();
    void FreeEditor();
    void UpdateButtons();
    void UpdateFieldColours();
    bool Fits(TPropDef* definition) const;
    int DomainKind(TPropDef* definition) const;

    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> brhPropDef, brhContext, brhPropHavingObject, brhEditingPropValue;
    QPointer<TfrmCustomPropValueEditor> editor_;
    int mode_ = 2;
    QPointer<QWidget> window_;
    bool accepted_ = false;
    bool closed_ = false;
    TPropValueEditorSettings* settings_ = nullptr;
    TPropValueEditorSettings defaults_;
    TIdleJob* idleJob_ = nullptr;
};

// The dialog for a value (or a new one when none is given) of the owner; answers the value edited or
// created when it closes, or none.
TPropValue* ShowPropValueEditor(TObjectSpace* space, const TPropValueDialogMode& mode, TPropValue* value,
                                TPropValueEditorSettings& settings, TPropHavingObject* owner);
// The automation requests' openers, with default settings: the panels show only what is missing.
void ShowPropValueEditorForValue(TObjectSpace* space, const TPropValueDialogMode& mode, TPropValue* value,
                                 TPropHavingObject* owner);
void ShowPropValueEditorForPropDef(TObjectSpace* space, const TPropValueDialogMode& mode,
                                   TPropHavingObject* owner, TContext* context, TPropDef* definition);

// Fills the dialog's slots of the window-services table and its row of the editor dispatch (the
// information window of a property value). Start-up calls it.
void RegisterPropValueEditor();
