#pragma once
// The summary frame: one object's related objects ("partners") as parameter/value rows with their
// pictures; a double click opens a row's information dialog. The sortament-instance wizard embeds it
// (WizardSlots().SummaryFrame).

#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/WizardSlots.h"

#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>

namespace osys {
class ListHandle;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// Paints the picture of the row's object (the tree pictures) and no text; the pane and the frame use it
// for their first column.
class TObjectPictureDelegate : public TOwnDrawnCellDelegate {
    Q_OBJECT
public:
    explicit TObjectPictureDelegate(BoldGridViewBase* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    BoldGridViewBase* grid_;
};

// The object of a grid row; none for no row or on any error while reading it.
osys::Object* ObjectOfRow(BoldGridViewBase* grid, int row);

class TframeSummary : public QWidget, public IWizardSummaryFrame {
    Q_OBJECT
public:
    TframeSummary(QWidget* parent, osys::SystemHandle* system);
    ~TframeSummary() override;

    void SetCurrentObject(osys::Object* object) override;
    osys::Object* CurrentObject() const;
    // A row is focused, its object is not the frame's own object and an information dialog exists for
    // it.
    bool HasOtherObject();
    void ShowCurrentObjectInfo();
    // The focused row's object; none on any error.
    osys::Object* FocusedObject() override;
    QWidget* Widget() override { return this; }

    TcxBoldGridTableView* tvSummary = nullptr;

private:
    std::unique_ptr<osys::ReferenceHandle> brhCurrentObject_;
    std::unique_ptr<osys::ListHandle> blhSummary_;
};

// Fills WizardSlots().SummaryFrame.
void RegisterSummaryFrame();
