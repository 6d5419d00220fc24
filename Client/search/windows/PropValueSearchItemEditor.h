#pragma once

#include "Client/core/space/search/SearchItemEditor.h"

#include <QList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TcxBoldGridTableView;
struct TSearchItemClass;
class TFrameTextSearchItem;
class TExternalPropDef;
class TMeasurementEntity;
class TObjectSpace;
class TPropDef;
class TPropSubValue;
namespace osys {
class ListHandle;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// What the two property-value editors share: the property with its chooser, the comparison, and a page
// of value controls by the property's type (0 number, 1 enumeration, 2 text, 3 Boolean, 4 enumeration
// set), the page of nothing before a property is chosen.
class TPropValueSearchEditorBase : public TCustomSearchItemEditor, public IPropValueSearchItemEditor {
    Q_OBJECT
public:
    QWidget* pnPropDef;
    QLineEdit* edPropDef;
    QToolButton* btnPropDef; // the ellipsis
    QWidget* pnOperation;
    QComboBox* cbOperation;
    QStackedWidget* pc;
    QWidget *tsEnum, *tsNumeric, *tsText, *tsBoolean, *tsEnumSet, *tsEmpty;
    QComboBox* cbEnum;
    QComboBox* cbMeasurementUnits;
    QLineEdit* edValueNum;
    QCheckBox* cbRangeNotStrong;
    TFrameTextSearchItem* FrameTextCondition;
    QGroupBox* rgBoolean;
    QCheckBox* cbInherited;

    // The chosen definition's type; -1 without one.
    int PropType() const;

    int GetOperation() const override;
    void SetOperation(int code) override;
    bool CanApply() const override;
    void SetMode(int mode) override;

    osys::Object* GetPropDef() const override { return propDef_; }
    void SetPropDef(osys::Object* propDef) override;
    QVariant GetValue() const override;
    void SetValue(const QVariant& value) override;
    TMeasurementUnit* GetUnit() const override;
    void SetUnit(TMeasurementUnit* unit) override;
    osys::Object* GetEnumItem() const override;
    void SetEnumItem(osys::Object* item) override;
    void FocusValue() override;
    void FocusPattern() override;

    // Opens the chooser of the property (the ellipsis, or a mouse press on the field while the ellipsis
    // is enabled).
    virtual void ChooseProperty() = 0;

protected:
    explicit TPropValueSearchEditorBase(bool catalogue);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The type, name and enumeration entries (ordered) of a definition; the unit entity with the unit to
    // choose first.
    virtual int TypeOf(osys::Object* propDef) const = 0;
    virtual QString NameOf(osys::Object* propDef) const = 0;
    virtual QList<QPair<osys::Object*, QString>> EnumEntries(osys::Object* propDef) const = 0;
    virtual TMeasurementEntity* UnitEntity(osys::Object* propDef, TMeasurementUnit*& first) const = 0;
    void FillUnits();
    // The definition was chosen for the condition: the condition of the class that suits it takes the
    // old one's place when the classes differ, then the condition takes the definition.
    void ReplaceForDefinition(const TSearchItemClass* suited);
    bool catalogue_;
    osys::Object* propDef_ = nullptr;
};

// The editor of the conditions on the catalogue's property definitions.
class TfrmPropValueSearchItemEditor : public TPropValueSearchEditorBase {
    Q_OBJECT
public:
    TfrmPropValueSearchItemEditor();
    ~TfrmPropValueSearchItemEditor() override;

    TcxBoldGridTableView* tvSubValues;
    QPushButton *btnAdd, *btnEdit, *btnDelete;

    bool GetRangeStrong() const override;
    void SetRangeStrong(bool flag) override;
    bool GetNativeOnly() const override;
    void SetNativeOnly(bool flag) override;
    void ShowInheritedChoice(bool flag) override;
    void SetTmpPropValue(TPropValue* value) override;
    TPropValue* TmpPropValue() const { return tmpValue_; }
    void SetMode(int mode) override;
    bool CanApply() const override;
    void ChooseProperty() override;

    // The choice callback of the definition catalogue: flag set (not a choice) changes nothing; answer
    // is set to 0.
    void OnPropDefChosen(bool flag, osys::Object* definition, int& answer);
    // The selection kind the catalogue opens with: 2 or 5 in an instance search, else 1.
    int SelectionKind() const;
    void UpdateSubValueButtons();

protected:
    int TypeOf(osys::Object* propDef) const override;
    QString NameOf(osys::Object* propDef) const override;
    QList<QPair<osys::Object*, QString>> EnumEntries(osys::Object* propDef) const override;
    TMeasurementEntity* UnitEntity(osys::Object* propDef, TMeasurementUnit*& first) const override;

private:
    TPropSubValue* FocusedSubValue() const;
    void EditSubValue(bool add);
    void DeleteSubValue();
    bool inheritedChoice_ = false;
    TPropValue* tmpValue_ = nullptr;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> brhTmpPropValue_;
    std::unique_ptr<osys::ListHandle> subValues_;
};

// The editor of the conditions on the outside classifier's property definitions.
class TfrmLegacyPropValueSearchItemEditor : public TPropValueSearchEditorBase {
    Q_OBJECT
public:
    TfrmLegacyPropValueSearchItemEditor();
    void ChooseProperty() override;
    // Takes the definition for the condition (what the chooser's answer leads to).
    void PropDefChosen(TExternalPropDef* definition);

protected:
    int TypeOf(osys::Object* propDef) const override;
    QString NameOf(osys::Object* propDef) const override;
    QList<QPair<osys::Object*, QString>> EnumEntries(osys::Object* propDef) const override;
    TMeasurementEntity* UnitEntity(osys::Object* propDef, TMeasurementUnit*& first) const override;
};

// The object space the condition's search runs on.
TObjectSpace* SearchSpaceOf(TCustomSearchItem* item);

// Registers the editors of the conditions with their entries (the program's start, and the tests).
void RegisterSearchItemEditors();
