#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QFont>
#include <QImage>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TDesignationPatternMask;
class TExternalTool;
class TFontManagedPage;
class TMeasurementEntity;
class TMeasurementUnit;
class TkxImageSelect;

// "Настройка": the settings of the logged-in user (preferred units, masks of designation-pattern
// fields, external tools, fonts and colours of the trees and lists, the outside-document login). One
// instance, kept between uses; each opening is one undo block of the object space (ShowSetup).
class TfrmSetup : public TObjectSpaceForm, public ITrackedForm {
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget* parent = nullptr);

    // Binds the object space; fills the list of font pages.
    void SetObjectSpace(TObjectSpace* space) override;
    // Code 1: the user's changes are to be thrown away.
    void TrackedFormNotify(quint8 code) override;

    bool EditMode = false;
    bool Discarded = false;
    // The mask values when the dialog was shown, sorted ignoring case.
    QStringList MasksAtShow;

    // Pages and buttons.
    QTabWidget* PageControl;
    QWidget* tsMeasurement;
    QWidget* tsDP;
    QWidget* tsTools;
    QWidget* tsFonts;
    QWidget* tsPerlax;
    QPushButton* btnOK;
    QPushButton* btnHelp;
    QPushButton* btnDefaultSettings;

    // "Единицы измерения".
    QTreeWidget* btv;
    QTreeWidget* tvUnits;
    QAction* ActionBindUserUnit;
    // "Шаблоны обозначений".
    QToolBar* barMasks;
    QTreeWidget* tvMasks;
    QAction* ActionMaskInsert;
    QAction* ActionMaskUpdate;
    QAction* ActionMaskDelete;
    // "Инструменты".
    QTreeWidget* tvTools;
    QAction* ActionToolInsert;
    QAction* ActionToolUpdate;
    QAction* ActionToolDelete;
    // "Шрифты".
    QListWidget* lbFontManagedPages;
    QLabel* pnTitle;
    QFontComboBox* cbFontName;
    QComboBox* cbFontSize;
    QComboBox* cbFontColor;
    QCheckBox* cbBold;
    QCheckBox* cbItalic;
    QCheckBox* cbUnderline;
    QCheckBox* cbStrikeOut;
    QWidget* pnAbility;
    QCheckBox* cbColorAbility;
    QComboBox* cbAbilited;
    QComboBox* cbNotAbilited;
    QWidget* pnStatus;
    QCheckBox* cbStatus;
    QComboBox* cbColorStatus[3];
    TkxImageSelect* ImageSelect[3];
    QPushButton* btnDefaults;
    // "Перлакс/Сантрел".
    QLineEdit* edPerlaxLogin;
    QLineEdit* edPerlaxPassword;

    // The unit's status letters for the entity: "Б" basic, "П" the user's, "Б/П" both.
    static QString UnitStatus(TMeasurementEntity* entity, TMeasurementUnit* unit);
    TMeasurementEntity* SelectedEntity() const;
    TMeasurementUnit* SelectedUnit() const;
    TDesignationPatternMask* SelectedMask() const;
    TExternalTool* SelectedTool() const;
    TFontManagedPage* SelectedPage() const;
    // The page of a list item (item k is the page with id k+1).
    TFontManagedPage* PageOfItem(int row) const;
    void UpdateActions();
    // Selects the unit (and its entity) in the grids.
    void SelectUnit(TMeasurementEntity* entity, TMeasurementUnit* unit);
    void SelectMask(TDesignationPatternMask* mask);
    void SelectTool(TExternalTool* tool);
    // "Сброс настроек" of the active page.
    void DefaultSettings();
    // "Установить параметры по умолчанию" of the selected page.
    void SetPageDefaults(TFontManagedPage* page);
    // Fonts, colours and pictures live outside the undo log: kept at opening, put back on discard.
    void KeepDrawingState();
    void RestoreDrawingState();
    // Fills every page from the user's settings (read from the catalogue where not read yet).
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void CreatePages();
    QWidget* CreateMeasurementPage();
    QWidget* CreateMasksPage();
    QWidget* CreateToolsPage();
    QWidget* CreateFontsPage();
    QWidget* CreatePerlaxPage();
    void CloseSteps();
    void FillEntities();
    void FillUnits();
    void FillMasks();
    void FillTools();
    void FillFontPages();
    void ShowPage();
    void PageChanged();
    void UpdateFontColorEnabled();
    void LoadStatusDisplay();
    void StoreStatusDisplay();
    void BindUserUnit();
    void EditMask(bool insert);
    void DeleteMask();
    void EditTool(bool insert);
    void DeleteTool();
    bool MasksChanged() const;
    TUserConfig* Config() const;
    QList<TDesignationPatternMask*> Masks() const;

    bool showing_ = false;
    struct TPageState {
        TFontManagedPage* page;
        QFont font;
        qint32 color;
    };
    struct TDrawingState {
        int status;
        bool hasPicture;
        QImage picture;
    };
    std::vector<TPageState> pageStates_;
    std::vector<TDrawingState> drawingStates_;
};

// Creates the dialog on first use, binds the space, opens an undo block, shows the dialog modally and
// cancels the block when the dialog was discarded, else commits it. Answers whether the user's
// configuration then has an active classification routine.
bool ShowSetup(TObjectSpace* space, bool editMode);
// The dialog, when it exists.
TfrmSetup* SetupDialog();
// The designation synchronisation of the sortament instances after the masks changed: every instance
// of the catalogue is queued for renaming and the forced rename writes the new names at once.
void SynchronizeSortamentExNames(TObjectSpace* space);
