#pragma once

// The sortament-instance pane of the catalogue window and of the instance pickers: the instances of a
// pair on a typo-size, drawn with their designations as pictures, the sizes of the focused instance,
// and the instance commands.
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/Zones.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMimeData;
class QTabWidget;
class TcxBoldGridTableView;
class TfrmSortamentEx;
class TObjectSpace;
class TSortamentEx;
class TSortamentExDrawing;
class TSortamentMaterial;
class TTypoSizeValue;
namespace osys {
class ListHandle;
class OclVariables;
class PlaceableSubscriber;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TSortamentExZone : public TCustomZone {
public:
    ~TSortamentExZone() override;
    TfrmSortamentEx* Form() const { return form_; }

    // A typo-size binds it, a pair binds it; anything else unbinds the typo-size.
    void SourceChanged(TCustomZone* source) override;
    osys::Object* GetCurrentObject() override;
    // An instance is focused.
    void ShowObject(osys::Object* object) override;
    // Whether the instance grid holds the control.
    bool OwnsControl(QWidget* control) override;
    // The instance grid takes the focus.
    void Activated() override;
    void Initialize() override;
    QWidget* GetControl() override;
    void UpdateView() override;

private:
    friend class TZonesManager;
    friend class TfrmSortamentEx;
    TSortamentExZone() = default;
    TfrmSortamentEx* form_ = nullptr;
};

class TfrmSortamentEx : public TqorActiveZoneForm, public ISortamentExPane {
    Q_OBJECT
public:
    // The instances of the bound pair on the bound typo-size, in their designation order.
    static const char* const kInstancesExpression;
    // Option bits: the analog search and the matched-object command offered.
    enum { opAnalogs = 1, opShowPrototype = 2 };

    explicit TfrmSortamentEx(TSortamentExZone* zone);
    ~TfrmSortamentEx() override;

    // ISortamentExPane
    void SetObjectSpace(TObjectSpace* space) override;
    void SetSelectAction(QAction* action) override;
    void SetClientForm(TApplicationClientForm* form) override;
    void SetLocateInCatalogue(TLocateInCatalogue locate) override;
    void ShowFirstPage() override;
    // Nothing for the pair bound already; a new pair binds with its first row focused.
    void SetSortamentMaterial(osys::Object* pair) override;
    void SetTypoSizeValue(osys::Object* typoSize) override;
    osys::Object* GetFocusedSortamentEx() override;
    // Refreshes, re-sorts and focuses the instance (when listed).
    void LocateSortamentEx(osys::Object* instance) override;
    void SetAPIElements(TAPIElements* elements) override;
    void UpdateActions() override;
    // Row heights of single-line or two-storey designations in the grid's font.
    void SetSingleLine(bool on) override;
    bool GetSingleLine() const override { return singleLine_; }
    void SetGridFont(const QFont& font) override;
    void SetDimensionsFont(const QFont& font) override;
    // Mode 1: a picker's pane (no analog search, no matched object; select runs the host's command).
    void SetSelectMode(int mode, QAction* selectAction) override;

    TSortamentMaterial* GetSortamentMaterial() const;
    TTypoSizeValue* GetTypoSizeValue() const;
    // The listed instances in grid order.
    QList<osys::Object*> SortamentExs() const;
    int Options() const { return options_; }
    // The row height that the formula gives for the font and the line mode.
    static int RowHeightFor(const QFont& font, bool singleLine, int firstPictureHeight);
    // Whether the status column is shown now.
    bool StatusColumnShown() const;
    // The designation picture of the instance as the name cell draws it (kept until the instance, its
    // pattern or the drawing settings change).
    QImage DesignationPicture(TSortamentEx* instance, const QColor& text, const QColor& background);
    // How many pictures were built since the pane was made (a repaint builds none).
    int PicturesBuilt() const { return picturesBuilt_; }

    // ---- Commands ----
    void ActionInsertExecute();
    void ActionUpdateExecute();
    void ActionDeleteExecute();
    void ActionCopyExecute();
    void ActionInformExecute();
    void ActionOrderExecute();
    void ActionAddToSelectedExecute();
    void ActionSelectExecute();
    void ActionShowPrototypeExecute();
    void ActionAnalogsExecute();
    void ActionCategoriesManagerExecute();
    void ActionOrderDimensionsExecute();
    void ActionCopyDesignationImageExecute();
    void ActionCopyDesignationTextExecute();
    void ShowAt(int kind);
    void tvDblClick();
    // The popup's items for the focused instance.
    void PreparePopup();
    // The drag data of the focused row (none without one).
    QMimeData* DragData();

    QTabWidget* pcMain = nullptr;
    TcxBoldGridTableView* tv = nullptr;      // instances
    TcxBoldGridTableView* tvSizes = nullptr; // the focused instance's sizes
    QMenu* ppm = nullptr;
    QMenu* miCopyDesignation = nullptr; // "Копировать обозначение"
    QMenu* miShowAt = nullptr;          // "Показать на вкладке"
    QAction *ActionInsert = nullptr, *ActionUpdate = nullptr, *ActionDelete = nullptr, *ActionCopy = nullptr,
            *ActionInform = nullptr, *ActionOrder = nullptr, *ActionAddToSelected = nullptr,
            *ActionSelect = nullptr, *ActionShowPrototype = nullptr, *ActionAnalogs = nullptr,
            *ActionCategoriesManager = nullptr, *ActionOrderDimensions = nullptr,
            *ActionCopyDesignationImage = nullptr, *ActionCopyDesignationText = nullptr,
            *ActionCreate1C = nullptr;
    // "Материалы", "Сортаменты", "Формы", "Обработки", "Документы на материалы", "Документы на
    // сортаменты", "Документы на технические условия".
    QList<QAction*> ActionShowAt;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Columns of tv.
    enum { colStatus = 0, colName = 1, colID = 2, colOrder = 3 };

private:
    friend class TSortamentExZone;
    void FormCreate();
    bool EnsureHandles(osys::Object* object);
    void DropHandles();
    void Bind(TSortamentMaterial* pair, TTypoSizeValue* typoSize);
    void Refresh(int focusIndex);
    void FocusRow(int index);
    bool ZoneActive() const;
    bool ZoneEditMode() const;
    TSortamentEx* Focused() const;
    QList<TSortamentEx*> Selected() const;
    void UpdateSingleLineFromPattern();
    void UpdateStatusColumn();
    void ForgetPictures();
    // The drawing element of a status while drawing settings are on; none otherwise.
    TSortamentExDrawing* StatusDrawing(int status);
    void BindSizes();
    // Sets the material's applicability for a new or edited instance that is not forbidden; the
    // wizard runs it inside its block (TNewObjectParams::Accepted).
    static void MarkApplicable(osys::Object* instance);
    QObject* NotifyTarget();
    int FirstPictureHeight();

    TSortamentExZone* zone_;
    QPointer<TObjectSpace> space_;
    QMetaObject::Connection closingHook_;
    std::unique_ptr<osys::SystemHandle> systemHandle_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ReferenceHandle> brhPair_;
    std::unique_ptr<osys::ReferenceHandle> brhTypoSize_;
    std::unique_ptr<osys::ListHandle> blhSortamentEx_;
    std::unique_ptr<osys::ReferenceHandle> brhFocused_;
    std::unique_ptr<osys::ListHandle> blhSizes_;
    std::unique_ptr<osys::ReferenceHandle> brhConfig_;
    std::unique_ptr<osys::PlaceableSubscriber> patternSubscriber_;
    std::unique_ptr<osys::PlaceableSubscriber> drawingSubscriber_;
    std::unique_ptr<osys::PlaceableSubscriber> namesSubscriber_;
    QPointer<QAction> selectAction_;
    TApplicationClientForm* clientForm_ = nullptr;
    TLocateInCatalogue locate_;
    TAPIElements* apiElements_ = nullptr;
    int options_ = 7;
    bool singleLine_ = true;
    QFont gridFont_;
    int quiet_ = 0;
    struct TPicture {
        QString name;
        int status = 0;
        QString font;
        QRgb text = 0, background = 0;
        QImage image;
        // Not drawn for a read the database turned down: drawn again after the user's next act.
        bool unread = false;
    };
    QHash<const osys::Object*, TPicture> pictures_;
    int picturesBuilt_ = 0;
    QString fontKey_;
    TSortamentExDrawing* statusDrawings_[3] = {};
    bool statusDrawingsKnown_ = false;
    QPoint pressed_;
};

// What creates an instance for the pane: CreateSortamentEx of the instance wizard unless replaced
// (an empty creator puts it back). `accepted` is the pane's write that goes with the new instance: the
// creator runs it on the instance before the instance is saved, in the same block.
using TSortamentExCreator = std::function<TSortamentEx*(
    TObjectSpace* space, TSortamentMaterial* pair, TTypoSizeValue* typoSize, const TAcceptedProc& accepted)>;
void SetSortamentExCreator(TSortamentExCreator creator);

// Fills ClientServices().SortamentExZone: the zone added to the manager it is given.
void RegisterSortamentExPane();
