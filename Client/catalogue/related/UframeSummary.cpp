/*
 * Lists the partners of one object as grid rows of picture, parameter and value. A reference
 * handle holds the object, a list handle evaluates the partners expression on it, and the grid
 * shows that list, so a new object enters through the reference handle and is followed by a
 * refresh. Rows are turned back into objects by ObjectOfRow, which answers null for a bad row, a
 * deleted object or an exception, and the painting, focus and dialog code rely on that single null
 * test.
 */
#include "Client/catalogue/related/UframeSummary.h"

#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectImageIndex.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// oclIsKindOf accepts subclasses as well, so whatever derives from PropHavingObject lists its
// partners; other objects get an empty list instead of an evaluation error.
const char* const kSummaryExpression = "if self.oclIsKindOf(PropHavingObject) then\r  "
                                       "self.oclAsType(PropHavingObject).partners\relse\r  "
                                       "BusinessClassesRoot->emptyList\rendif";
// oclIsTypeOf matches the exact class, so an object of a class derived from SortamentEx shows its
// displayName here, not 'Код'.
const char* const kParameterExpression =
    "if self.oclIsTypeOf(SortamentEx) then\r  'Код'\relse\r  displayName\rendif";
// Must test SortamentEx in the same way as the parameter expression, or the caption 'Код' would
// stand beside a value that is not the code.
const char* const kValueExpression =
    "if self.oclIsTypeOf(SortamentEx)then\r  self.oclAsType(SortamentEx).code\relse if "
    "self.oclIsTypeOf(CodificationObject) then\r  self.oclAsType(CodificationObject).fullCode\relse\r  "
    "displayValue\rendif\rendif";

} // namespace

TObjectPictureDelegate::TObjectPictureDelegate(BoldGridViewBase* grid)
    : TOwnDrawnCellDelegate(grid), grid_(grid) {}

void TObjectPictureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // The base paint comes first, because the icon is drawn over what it leaves in the cell.
    TOwnDrawnCellDelegate::paint(painter, option, index);
    osys::Object* object = ObjectOfRow(grid_, index.row());
    TdmCommonUtils* dm = dmCommonUtils();
    if (!object || !dm || !dm->ImageListTreeView)
        return;
    // -1 is the fallback value and means no picture, so the cell then keeps just what the base has
    // painted.
    const int picture = GuardedDisplay([object] { return GetObjectImageIndex(object); }, -1);
    if (picture < 0)
        return;
    const QIcon icon = dm->ImageListTreeView->Icon(picture);
    const QSize size(16, 16);
    // Centres the 16x16 icon: in a cell 18 wide and 20 high at (0, 0) the offsets are (18-16)/2 =
    // 1 and (20-16)/2 = 2.
    const QRect target(option.rect.x() + (option.rect.width() - size.width()) / 2,
                       option.rect.y() + (option.rect.height() - size.height()) / 2, size.width(),
                       size.height());
    icon.paint(painter, target);
}

QSize TObjectPictureDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(18, 18);
}

// Runs during painting too, so an error is handed to TellLater and the row counts as empty instead
// of the exception passing through Qt's paint code.
osys::Object* ObjectOfRow(BoldGridViewBase* grid, int row) {
    try {
        if (!grid || row < 0 || row >= grid->GetRecordCount())
            return nullptr;
        osys::Object* object = grid->GetObject(row);
        return object && !object->isDeleted() ? object : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

TframeSummary::TframeSummary(QWidget* parent, osys::SystemHandle* system) : QWidget(parent) {
    setObjectName(QStringLiteral("frameSummary"));
    brhCurrentObject_ =
        std::make_unique<osys::ReferenceHandle>(system, QStringLiteral("BusinessClassesRoot"));
    // Rooted in the reference handle, so the expression's self is the object set there; the
    // reference handle has to be created first.
    blhSummary_ =
        std::make_unique<osys::ListHandle>(brhCurrentObject_.get(), QString::fromUtf8(kSummaryExpression));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tvSummary = new TcxBoldGridTableView(this);
    tvSummary->setObjectName(QStringLiteral("tvSummary"));
    tvSummary->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvSummary->setSelectionMode(QAbstractItemView::SingleSelection);
    tvSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The constant empty expression gives the picture column no text; its delegate draws the icon.
    tvSummary->AddColumn(QStringLiteral("''"), QString());
    tvSummary->AddColumn(QString::fromUtf8(kParameterExpression), QStringLiteral("Параметр"));
    tvSummary->AddColumn(QString::fromUtf8(kValueExpression), QStringLiteral("Значение"));
    tvSummary->setItemDelegateForColumn(0, new TObjectPictureDelegate(tvSummary));
    tvSummary->SetBoldHandle(blhSummary_.get());
    tvSummary->horizontalHeader()->setStretchLastSection(true);
    tvSummary->verticalHeader()->hide();
    tvSummary->setColumnWidth(0, 18);
    // Cell hints: a cell's whole text as its tool tip (the model answers it).
    tvSummary->setMouseTracking(true);
    layout->addWidget(tvSummary);
    // A row for the frame's own object does nothing on a double click, since HasOtherObject
    // refuses it.
    connect(tvSummary, &QAbstractItemView::doubleClicked, this, [this] {
        if (HasOtherObject())
            ShowCurrentObjectInfo();
    });
    connect(tvSummary, &GridTableView::focusedRecordChanged, this, [this] {
        if (OnFocusChanged)
            OnFocusChanged();
    });
}

// Members are destroyed after this body but before QWidget deletes its children, so without the
// explicit delete the grid would outlive both handles.
TframeSummary::~TframeSummary() {
    // The grid's model lets go of the handle before the handle goes.
    delete tvSummary;
    tvSummary = nullptr;
}

void TframeSummary::SetCurrentObject(osys::Object* object) {
    brhCurrentObject_->setValue(object);
    tvSummary->RefreshData();
}

osys::Object* TframeSummary::CurrentObject() const {
    return brhCurrentObject_->object();
}

osys::Object* TframeSummary::FocusedObject() {
    return ObjectOfRow(tvSummary, tvSummary->GetFocusedRecordIndex());
}

// The cast gives null for no focused row as well as for an object of another class, so one test
// covers both.
bool TframeSummary::HasOtherObject() {
    auto* object = dynamic_cast<TBusinessClassesRoot*>(FocusedObject());
    return object && object != CurrentObject() && object->CanRunInform();
}

// Repeats the CanRunInform test because it can be called without HasOtherObject; unlike that
// method it accepts the frame's own object.
void TframeSummary::ShowCurrentObjectInfo() {
    if (auto* object = dynamic_cast<TBusinessClassesRoot*>(FocusedObject()); object && object->CanRunInform())
        object->RunInform();
}

void RegisterSummaryFrame() {
    WizardSlots().SummaryFrame = [](QWidget* parent, osys::SystemHandle* system) -> IWizardSummaryFrame* {
        // The constructor builds its handles on the system, so a null system yields no frame and
        // the caller must expect null.
        return system ? new TframeSummary(parent, system) : nullptr;
    };
}
