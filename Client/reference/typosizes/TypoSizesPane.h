#pragma once
// The typo-sizes pane of the catalogue window and of the single-pair instance picker: the typo-sizes
// of one sortament-material pair, following the current object of the zone it depends on. From it the
// user opens the sortament's table editor, pastes clipboard instances onto the chosen typo-sizes and
// filters the list; its focus drives the instance pane.

#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/ui/Zones.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class TcxBoldGridTableView;
class TfrmTypoSizes;
class TkxLocator;
class TObjectSpace;
class TSortament;
class TSortamentMaterial;
class TTypoSizeValue;
namespace osys {
class ListHandle;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TTypoSizesZone : public TCustomZone {
public:
    ~TTypoSizesZone() override;
    TfrmTypoSizes* Form() const { return form_; }

    // An instance binds its pair and focuses its typo-size; a pair binds; a sortament is bound alone
    // (the list stays empty); anything else unbinds.
    void SourceChanged(TCustomZone* source) override;
    // The focused typo-size.
    osys::Object* GetCurrentObject() override;
    // A typo-size is focused and the dependants are told.
    void ShowObject(osys::Object* object) override;
    // The locator or the grid.
    bool OwnsControl(QWidget* control) override;
    void Initialize() override;
    QWidget* GetControl() override;
    void UpdateView() override;

private:
    friend class TZonesManager;
    friend class TfrmTypoSizes;
    TTypoSizesZone() = default;
    TfrmTypoSizes* form_ = nullptr;
};

class TfrmTypoSizes : public TqorActiveZoneForm, public ITypoSizesPane, public INotifyListener {
    Q_OBJECT
public:
    // The list of a pair: the typo-sizes with a visible instance of the pair, or every typo-size allowed
    // for the pair.
    static const char* const kWithInstancesExpression;
    static const char* const kAllowedExpression;

    explicit TfrmTypoSizes(TTypoSizesZone* zone);
    ~TfrmTypoSizes() override;

    // ITypoSizesPane
    void SetObjectSpace(TObjectSpace* space) override;
    QAction* ActionAbility() override { return ActionAbilityCmd; }
    // A pair binds it; a sortament is bound alone; none unbinds. Nothing when it is bound already.
    void SetSortamentMaterial(osys::Object* pair) override;
    osys::Object* GetSortamentMaterial() override;
    osys::Object* GetFocusedTypoSize() override;
    // Focuses the row's line (when listed) and updates the commands.
    void LocateTypoSize(osys::Object* typoSize) override;
    void SetGridFont(const QFont& font) override;

    // INotifyListener: the locator's text survives the notification.
    void BeforeNotify(int parameter) override;
    void AfterNotify(int parameter) override;

    // The pair unbound, the sortament bound alone (none unbinds it).
    void SetSortament(TSortament* sortament);
    TSortament* GetSortament();
    // The focused row's designation; empty when none.
    QString GetFocusedTypoSizeText();
    // The listed rows in grid order.
    QList<osys::Object*> TypoSizes() const;
    // The list's expression now: the base one by "Показать типоразмеры с экземплярами сортамента", or
    // the locator's over it while the locator has text (the locator takes that base).
    QString ListExpression();
    void UpdateActions();

    // ---- Commands ----
    void ActionLocatorExecute();
    void ActionAbilityExecute();
    void ActionUpdateExecute();
    void ActionPasteExecute();
    void kxLocatorValueChange();
    void kxLocatorMethodChange();
    void kxLocatorCancelShortCut();
    void tvDblClick();
    void TimerTimer();
    void tvFocusedRecordChanged();

    TcxBoldGridTableView* tv = nullptr;
    TkxLocator* kxLocator = nullptr;
    QMenu* ppm = nullptr;
    // The double click opens the editor after this timer, once the grid has settled.
    QTimer* Timer = nullptr;
    QAction* ActionUpdate = nullptr;  // "Редактор типоразмеров..."
    QAction* ActionPaste = nullptr;   // "Вставить"
    QAction* ActionLocator = nullptr; // "Показать фильтр"
    QAction* ActionAbilityCmd = nullptr; // "Показать типоразмеры с экземплярами сортамента"

private:
    friend class TTypoSizesZone;
    void FormCreate();
    bool EnsureHandles(osys::Object* object);
    void DropHandles();
    void BindPair(TSortamentMaterial* pair);
    // The list evaluated again with the base or the locator's expression; the focused row stays.
    void Refilter();
    void FocusRow(int index);
    bool ZoneActive() const;
    bool ZoneEditMode() const;
    // The row the editor opens on: the focused one, else the sortament's first.
    TTypoSizeValue* EditorRow();
    // Opens the table editor on the row, or on the sortament itself when it has no row yet; never
    // raises.
    void OpenEditor(TTypoSizeValue* row);

    TTypoSizesZone* zone_;
    QPointer<TObjectSpace> space_;
    QMetaObject::Connection closingHook_;
    std::unique_ptr<osys::SystemHandle> systemHandle_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ReferenceHandle> brhSortamentMaterial_;
    std::unique_ptr<osys::ReferenceHandle> brhSortament_;
    std::unique_ptr<osys::ListHandle> blhTypoSizes_;
    // Focus changes made by binding and locating tell nobody: the caller does.
    int quiet_ = 0;
    QString savedLocatorText_;
};

// Fills ClientServices().TypoSizesZone: the zone added to the manager it is given.
void RegisterTypoSizesPane();
