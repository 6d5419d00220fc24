#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QButtonGroup;
class TAbstractNode;
class TFindCondition;
class TVXSystemState;
class IMainForm;

// The search page of the selection window: by name, designation, part code or attributes, in all
// folders of the current catalogue tab or in the selected folder. Found classes are collected in SR for
// the main window's result list; searches by code fill the frame's own result tree. The search runs on
// the window thread: window messages are processed at each percent, so "Прервать" can stop it, while
// the other commands are disabled and no second search starts.
class TfrFind : public QWidget {
public:
    static TfrFind* CreateFrame(QWidget* owner, TVXSystemState& session);
    ~TfrFind() override;

    // The stored search options key, under the current user.
    static const QString SettingsKey;
    // Positions of the condition commands' pictures in the selection window's tool-bar list.
    static constexpr int AddConditionImage = 0;
    static constexpr int EditConditionImage = 1;
    static constexpr int DeleteConditionImage = 2;

    // The found names with their class nodes, sorted after a search.
    struct SRItem {
        QString Name;
        TAbstractNode* Node;
    };
    const QList<SRItem>& SR() const { return fSR; }

    void localize();
    void SetFindType(int index);
    // The condition of the current search type; none (after a warning box) when it is refused.
    std::unique_ptr<TFindCondition> MakeCondition();
    // "*" and "?" become "%" and "_", and the mask is wrapped in "%".
    static QString CodeMaskArgument(const QString& mask);
    // The folder searched: the root of the current catalogue tab, or the focused node of its tree.
    QString SearchFolder() const;
    void StartSearch();
    // A condition row of the search by attributes, checked; the frame owns the condition.
    void AddConditionRow(const QString& formulaText, std::unique_ptr<TFindCondition> condition);
    // The condition of a row of tlASP.
    TFindCondition* ConditionOf(const QTreeWidgetItem* row) const;
    // The commands of the search by attributes, through the condition dialog.
    void AddCondition();
    void EditCondition();
    void DeleteCondition();
    // Edit and delete only while a condition row is selected.
    void updateActions();
    // The part types of the designation search: those used in the searched folder; reset to the part
    // type of any part.
    void FillDesPartTypes();
    void ResetDesPartTypes();
    bool Searching() const { return fSearching; }

    // The handlers given to the search engine.
    void SearchProgress(int MaxClasses, int Scanned, bool& Stop);
    void FoundByCode(const QString& ClassOID, const QString& LocationIDs);
    // Fills the designation of the first visible by-code row that lacks it.
    void DesignationTick();

    void SaveOptions();
    void LoadOptions();

    QButtonGroup* rgFindTypes;
    QComboBox* cbFindWhere;
    QLineEdit* teSimpleSearch;
    QComboBox* cbFindWordsRule;
    QComboBox* cbDesSearchPartType;
    QLineEdit* teDesMask;
    QLineEdit* edCodeMask;
    QToolBar* tbASP;
    QAction* tbAddSC;
    QAction* tbEditSC;
    QAction* tbDelSC;
    QMenu* pmASP;
    QTreeWidget* tlASP;
    QLabel* lbTotalFind;
    QProgressBar* pbSearch;
    QPushButton* btnFind;
    QPushButton* btnCancelSearch;
    QTreeWidget* tlFindByCodeResults;
    QTimer* timerDesignationUpdate;
    QWidget* pnSimpleSearch;
    QWidget* pnSearchByDesignation;
    QWidget* pnSearchByCode;
    QWidget* pnSearchByAttrs;

    bool CancelSearch = false;
    // Called when a search ends (SR holds its results then), also when its input was refused.
    std::function<void()> OnSearchEnded;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    TfrFind(QWidget* owner, TVXSystemState& session);
    IMainForm* mainForm() const;
    QString caption() const;
    void warn(const QString& text);
    void refreshTotal();
    void setBusy(bool busy);
    void clearResults();
    // Runs the condition dialog over the searched folder, showing `shown` when one is edited: the
    // chosen condition and its text, none after Cancel. False when the frame went while the dialog
    // ran (nothing of it may be touched then).
    bool runConditionDialog(const TFindCondition* shown, std::unique_ptr<TFindCondition>& chosen,
                            QString& formulaText);
    // The catalogue tree's first row becomes current when none is.
    void selectFirstTreeRow();
    QString focusedFolder() const;

    TVXSystemState& fVXSystemState;
    QList<SRItem> fSR;
    std::vector<std::unique_ptr<TFindCondition>> fRowConditions;
    int fScannedClasses = 0;
    int fMaxClasses = 0;
    bool fSearching = false;
    bool isLoadingDesignation = false;
    bool fLoadingOptions = false;
};
