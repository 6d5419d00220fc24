#pragma once

// The picker of one instance of a given sortament-material pair: the pair's typo-size pane and its
// instance pane side by side, made through the window services' zone factories.

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/ui/Zones.h"

class QAction;
class QLabel;
class QPushButton;
class QTimer;
class ISortamentExPane;
class ITypoSizesPane;
class TfrmSelectSortamentEx;
namespace osys {
class Object;
}

// The zones of the picker: the typo-size zone docked into the window's typo-size panel and the
// instance zone into its dock panel; the instance zone follows the typo-size zone while that is active.
class TSelectSortamentExZonesManager : public TZonesManager {
    Q_OBJECT
public:
    explicit TSelectSortamentExZonesManager(TfrmSelectSortamentEx* window);
    void BuildDependencies() override;

    TCustomZone* TypoSizesZone = nullptr;
    TCustomZone* SortamentExZone = nullptr;
    // The forms of the zones as the panes the window calls (none: no zone or no such form).
    ITypoSizesPane* TypoSizesForm = nullptr;
    ISortamentExPane* SortamentExForm = nullptr;
};

class TfrmSelectSortamentEx : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmSelectSortamentEx(QWidget* parent = nullptr);
    ~TfrmSelectSortamentEx() override;

    // Also binds the two panes.
    void SetObjectSpace(TObjectSpace* space) override;
    // The pair shown; the preselected instance is dropped when it is of another pair; the typo-size
    // pane's applicability command shown (and enabled) only when allowed and the view right of the
    // typo-size rights row is granted.
    void Bind(osys::Object* pair, bool allowAbility, osys::Object* preselected);
    osys::Object* Result() const { return result_; }
    osys::Object* Preselected() const { return preselected_; }
    TSelectSortamentExZonesManager* ZonesManager() const { return manager_; }

    QLabel* lblMaterial;
    QLabel* lblSortament;
    QLabel* edMaterial;
    QLabel* edSortament;
    QWidget* pnDock;
    QWidget* pnTypoSizes;
    QWidget* pnSortamentEx;
    QPushButton* btnSelect;
    QPushButton* btnHelp;
    QPushButton* btnExit;
    QTimer* Timer1;
    QAction* ActionSelect;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Select();
    void LocatePreselected();

    bool allowAbility_ = false;
    osys::Object* pair_ = nullptr;
    osys::Object* preselected_ = nullptr;
    osys::Object* result_ = nullptr;
    TSelectSortamentExZonesManager* manager_ = nullptr;
};

// The modal picker of the pair's instances: the preselected instance (of this pair) located; answers
// the instance chosen, none when closed without a choice.
osys::Object* ShowSelectSortamentEx(TObjectSpace* space, osys::Object* pair, bool allowAbility,
                                    osys::Object* preselected);
