// The field editor of a designation pattern: the field's type and what it shows (an attribute, a
// property, a special symbol, a text, the auxiliary value), its prefix, mask, decimal separator and
// unit; and the window that lists the instances holding a field.
#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class TDesignationEnvironment;
class TFieldDef;
class TMeasurementUnit;
class TPropDef;
class TSortamentEx;

// Modal; the field changes only with OK. A field instances hold (free false) keeps its type.
void ShowFieldDefEditor(TObjectSpace* objectSpace, bool editable, bool free, TFieldDef* field,
                        TDesignationEnvironment* environment);

class TfrmFieldDefEditor : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmFieldDefEditor(TObjectSpace* space, bool editable, bool free, TFieldDef* field,
                       TDesignationEnvironment* environment, QWidget* parent = nullptr);
    ~TfrmFieldDefEditor() override;

    // The field types of the radio group, in its order.
    static constexpr std::array<int, 5> Types{0, 1, 2, 3, 5};

    TFieldDef* Field() const { return field_; }
    int FieldType() const { return type_; }
    void SetFieldType(int type);
    QRadioButton* TypeButton(int type) const;
    QGroupBox* TypeGroup() const { return gbType_; }
    QListWidget* Attributes() const { return lbAttributes_; }
    QLineEdit* Prefix() const { return edPrefix_; }
    QCheckBox* Blank() const { return cbBlank_; }
    QCheckBox* Masked() const { return cbMasked_; }
    QRadioButton* Point() const { return rbPoint_; }
    QRadioButton* Comma() const { return rbComma_; }
    QGroupBox* SeparatorGroup() const { return gbSeparator_; }
    QGroupBox* UnitGroup() const { return gbUnit_; }
    QComboBox* Units() const { return cbUnits_; }
    QGroupBox* PrefixGroup() const { return gbPrefix_; }
    QFontComboBox* Fonts() const { return cbFont_; }
    QTableWidget* Symbols() const { return gridSymbols_; }
    QLabel* Sample() const { return lblSample_; }
    QLineEdit* Text() const { return edText_; }
    QTableWidget* Sizes() const { return gridSizes_; }
    QPushButton* OkButton() const { return btnOk_; }
    QPushButton* DetailsButton() const { return btnDetails_; }
    QWidget* PropertyPanel() const { return pnProperty_; }
    // The property-definition chooser docked in the property page (none for sortament patterns and
    // while the catalogue does not serve one).
    TClientServices::IPropDefChooser* Chooser() const { return chooser_.get(); }
    // The scratch definitions, one per type 0-5.
    TFieldDef* Scratch(int type) const { return scratch_[type]; }
    TPropDef* CurrentPropDef() const { return propDef_; }
    void SetPropDef(TPropDef* def);
    // The symbol cell at (row, column) picked: code row * 16 + column; cell (0, 0) is no symbol.
    void PickSymbol(int row, int column);
    int SymbolCode() const { return code_; }
    bool Accepted() const { return ok_; }
    void UpdateOk();

public slots:
    void done(int result) override;

private:
    void Build();
    void Load();
    void FillSymbols();
    void FillUnits();
    void UpdateVisibility();
    void ApplyOk();
    bool ReportKind() const;
    void DeleteScratch();

    TFieldDef* field_;
    bool editable_;
    bool free_;
    TDesignationEnvironment* environment_;
    int kind_ = 0;
    int type_ = 3;
    int code_ = 0;
    bool ok_ = false;
    bool dirty_ = false;
    bool loading_ = true;
    TPropDef* propDef_ = nullptr;
    std::array<TFieldDef*, 6> scratch_{};
    std::unique_ptr<TClientServices::IPropDefChooser> chooser_;

    QGroupBox* gbType_ = nullptr;
    QButtonGroup* types_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QListWidget* lbAttributes_ = nullptr;
    QWidget* pnProperty_ = nullptr;
    QWidget* chooserSite_ = nullptr;
    QTableWidget* gridSizes_ = nullptr;
    QFontComboBox* cbFont_ = nullptr;
    QTableWidget* gridSymbols_ = nullptr;
    QLabel* lblSample_ = nullptr;
    QLineEdit* edText_ = nullptr;
    QGroupBox* gbPrefix_ = nullptr;
    QLineEdit* edPrefix_ = nullptr;
    QCheckBox* cbBlank_ = nullptr;
    QCheckBox* cbMasked_ = nullptr;
    QGroupBox* gbSeparator_ = nullptr;
    QRadioButton* rbPoint_ = nullptr;
    QRadioButton* rbComma_ = nullptr;
    QGroupBox* gbUnit_ = nullptr;
    QComboBox* cbUnits_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnDetails_ = nullptr;
};

// The instances that hold the field: those under the technical conditions whose pattern holds it with
// a value of its property, by name, each with that value's text.
struct TFieldDefHolder {
    TSortamentEx* Instance;
    QString Value;
};
std::vector<TFieldDefHolder> FieldDefHolders(TFieldDef* field);
// "<owner>. Экземпляры сортаментов со значением свойства "<definition>"": the window's text and the
// name of the favourites folder it fills.
QString FieldDefHoldersText(TFieldDef* field);

void ShowDontDeleteFieldDef(TObjectSpace* objectSpace, TFieldDef* field);

class TfrmDontDeleteFieldDef : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmDontDeleteFieldDef(TObjectSpace* space, TFieldDef* field, QWidget* parent = nullptr);

    QLabel* Context() const { return lblContext_; }
    QTreeWidget* List() const { return list_; }
    QAction* ActionInform = nullptr;
    QAction* ActionAddToFavorites = nullptr;
    QAction* ActionExit = nullptr;
    // The favourites folder of the given name among the user's folders, made (in a nested undo step)
    // when none is there yet.
    static osys::Object* FavoritesFolder(TObjectSpace* space, const QString& name);

private:
    void AddToFavorites();
    TFieldDef* field_;
    QLabel* lblContext_ = nullptr;
    QTreeWidget* list_ = nullptr;
};
