/*
 * Draws a designation pattern as a strip of boxes on a scroll area's canvas: a main row, an upper
 * and a lower storey parted by a line, and a right row. The control holds four blocks in that
 * order (indices 0 to 3); each block lists its boxes from left to right, and all_ lists the boxes
 * of all four. Edits change these lists first, then Arrange places the labels from them, and
 * callbacks tell the owner. BeginUpdate and EndUpdate hold the layout back while several boxes
 * change. Mouse events travel from a label to its box and on to the control, which keeps the press
 * and drag state.
 */
#include "Client/reference/designation/kxDesignationPattern.h"

#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/core/ObjectSpace.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace {

// Pixels the mouse must travel along one axis before a press becomes a drag: a move of (4, 4) is
// still a click, (5, 0) is a drag.
constexpr int kDragThreshold = 5;

// The background of hints: the colour the selected and focused boxes take.
QColor infoBackground() {
    return QToolTip::palette().color(QPalette::ToolTipBase);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TkxFieldDef

TkxFieldDef::TkxFieldDef(TkxDesignationPatternBlock* block, int index) : block_(block) {
    // A box enters its block and all_ here and leaves both in its destructor, so new and delete
    // alone keep the lists in step. Nothing is laid out yet; the caller runs Arrange or EndUpdate.
    block_->Insert(this, index);
    block_->control_->all_.push_back(this);
    EnsureLabel();
}

// The control must still be alive, since the box takes itself out of the control's lists. The
// field it shows is not deleted.
TkxFieldDef::~TkxFieldDef() {
    TkxDesignationPattern* control = block_->control_;
    // A press may still be pending on this box; without the reset the next mouse release would use
    // a deleted box.
    if (control->pressed_ == this) {
        control->pressed_ = nullptr;
        control->dragging_ = false;
    }
    block_->Remove(this);
    auto& all = control->all_;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Later, since a box may be deleted from its own label's mouse handler (a double click that
    // deletes); the label forgets the box at once.
    if (label_) {
        static_cast<TkxFieldDefLabel*>(label_.data())->box_ = nullptr;
        label_->hide();
        label_->deleteLater();
    }
}

TkxDesignationPattern* TkxFieldDef::Control() const {
    return block_->control_;
}

int TkxFieldDef::Index() const {
    return block_->IndexOf(this);
}

int TkxFieldDef::BlockKind() const {
    return block_->kind_;
}

// Changes the field without a new layout, so a caption follows only at the next Arrange. Watching
// the field's space lets objectDeleting clear the pointer when the field goes.
void TkxFieldDef::SetFieldDef(TFieldDef* field) {
    field_ = field;
    if (field)
        Control()->Watch(field);
}

// Several boxes may be selected at once, unlike the focus. Only the style changes, so neither a
// layout nor a callback is needed.
void TkxFieldDef::SetSelected(bool selected) {
    selected_ = selected;
    ApplyStyle();
}

// Giving the focus clears it on the other boxes first, which keeps at most one focused box.
// OnChange runs even if this box already had the focus; taking the focus away runs no callback.
// Arrange then restyles every box, including the one that lost the focus.
void TkxFieldDef::SetFocused(bool focused) {
    TkxDesignationPattern* control = Control();
    if (focused)
        for (TkxFieldDef* other : control->all_)
            other->focused_ = false;
    focused_ = focused;
    if (focused && control->OnChange)
        control->OnChange(this);
    control->Arrange();
}

// Trades places with a neighbour of the same block; at the block's edge nothing happens and no
// callback runs. A move never crosses into another block.
void TkxFieldDef::Swap(int step) {
    const int i = Index();
    const int j = i + step;
    if (j < 0 || j >= block_->Count())
        return;
    std::swap(block_->boxes_[i], block_->boxes_[j]);
    TkxDesignationPattern* control = Control();
    control->Arrange();
    if (control->OnStructureChange)
        control->OnStructureChange(this);
}

void TkxFieldDef::MoveLeft() {
    Swap(-1);
}

void TkxFieldDef::MoveRight() {
    Swap(1);
}

// Labels are made late, since a box can exist before the control has a panel. Arrange calls this
// for each box, so it must do nothing when the label already sits on the current canvas.
void TkxFieldDef::EnsureLabel() {
    QWidget* canvas = Control()->Canvas();
    if (!canvas)
        return;
    if (!label_) {
        label_ = new TkxFieldDefLabel(this, canvas);
        label_->show();
    } else if (label_->parentWidget() != canvas) {
        // Qt hides a widget when its parent changes, so it has to be shown again.
        label_->setParent(canvas);
        label_->show();
    }
}

// Styles are layered: plain, then selected, then focused. A focused box takes border and shadow
// from StyleFocused, but its colour from StyleSelected when it is selected too. OnCustomGetStyle
// has the last word on both style and text.
void TkxFieldDef::ApplyStyle() {
    TkxDesignationPattern* control = Control();
    TkxFieldDefStyle style = control->Style;
    if (selected_)
        style = control->StyleSelected;
    if (focused_) {
        const QColor color = selected_ ? control->StyleSelected.Color : control->StyleFocused.Color;
        style = control->StyleFocused;
        style.Color = color;
    }
    // The hook starts from the label's present text: the fresh caption when Arrange calls, but
    // whatever the hook itself left there last time when SetSelected calls.
    QString text = label_ ? label_->text() : QString();
    if (control->OnCustomGetStyle)
        control->OnCustomGetStyle(this, style, text);
    // Kept even without a label, so the style in force is known before a panel is set.
    applied_ = style;
    if (!label_)
        return;
    label_->setText(text);
    label_->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: %2px solid %3; }")
                              .arg(style.Color.name(QColor::HexArgb))
                              .arg(style.BorderWidth)
                              .arg(label_->palette().color(QPalette::WindowText).name()));
    // An existing shadow is reused, as this runs on every layout. With no blur and an offset of 2
    // it is a hard edge to the right and below.
    if (style.Shadow) {
        if (!qobject_cast<QGraphicsDropShadowEffect*>(label_->graphicsEffect())) {
            auto* shadow = new QGraphicsDropShadowEffect;
            shadow->setBlurRadius(0);
            shadow->setOffset(2, 2);
            label_->setGraphicsEffect(shadow);
        }
    } else if (label_->graphicsEffect()) {
        // Setting a null effect also deletes the old one, which the label owns.
        label_->setGraphicsEffect(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------
// TkxDesignationPatternBlock

TkxDesignationPatternBlock::~TkxDesignationPatternBlock() {
    // Each deleted box removes itself from boxes_, which is what ends the loop.
    while (!boxes_.empty())
        delete boxes_.back();
}

// Grows and shrinks at the right end; a negative count means zero. The layout waits for EndUpdate,
// and OnStructureChange is not called.
void TkxDesignationPatternBlock::SetCount(int count) {
    count = std::max(count, 0);
    control_->BeginUpdate();
    while (Count() < count)
        new TkxFieldDef(this);
    while (Count() > count)
        delete boxes_.back();
    control_->EndUpdate();
}

int TkxDesignationPatternBlock::IndexOf(const TkxFieldDef* box) const {
    const auto it = std::find(boxes_.begin(), boxes_.end(), box);
    return it == boxes_.end() ? -1 : int(it - boxes_.begin());
}

// One entry per box in order, null for an empty box, so positions match the boxes.
std::vector<TFieldDef*> TkxDesignationPatternBlock::Fields() const {
    std::vector<TFieldDef*> out;
    for (TkxFieldDef* box : boxes_)
        out.push_back(box->FieldDef());
    return out;
}

// An index outside 0 to Count(), such as -1, appends. The box's block_ is set as well, so Remove
// on one block followed by Insert on another moves a box between them.
void TkxDesignationPatternBlock::Insert(TkxFieldDef* box, int index) {
    if (index < 0 || index > Count())
        index = Count();
    boxes_.insert(boxes_.begin() + index, box);
    box->block_ = this;
}

// Only takes the box off the list: it is not deleted and its block_ still points here, so a caller
// that keeps the box must Insert it somewhere next.
void TkxDesignationPatternBlock::Remove(TkxFieldDef* box) {
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
}

// ---------------------------------------------------------------------------------------------------
// TkxDesignationPattern

TkxDesignationPattern::TkxDesignationPattern(QObject* parent) : QObject(parent) {
    Style.Color = QColor(0xA6, 0xCA, 0xF0); // sky blue
    StyleSelected.Color = infoBackground();
    StyleFocused.Color = infoBackground();
    StyleFocused.BorderWidth = 2;
    StyleFocused.Shadow = true;
}

TkxDesignationPattern::~TkxDesignationPattern() {
    // Boxes are deleted here rather than left to the blocks' destructors, because each one reaches
    // back into all_ and pressed_, which must still exist.
    for (auto& block : blocks_)
        while (!block.boxes_.empty())
            delete block.boxes_.back();
    // The spaces are reached through stored pointers, so they must outlive the control.
    for (osys::ObjectSpace* space : watched_)
        space->removeChangeObserver(this);
    delete line_.data();
}

// Widths under 30 are ignored. The width is remembered as the design width only while captions are
// off, so a width fitted to captions does not replace it: 60 widened to 140 for captions returns
// to 60 afterwards.
void TkxDesignationPattern::SetFieldWidth(int width) {
    if (width < 30)
        return;
    fieldWidth_ = width;
    if (!showCaptions_)
        designWidth_ = width;
    Arrange();
}

// 22 is the smallest height accepted; smaller ones leave the old value.
void TkxDesignationPattern::SetFieldHeight(int height) {
    if (height <= 21)
        return;
    fieldHeight_ = height;
    Arrange();
}

// Accepts 3 to 10 and ignores the rest. The same margin parts the boxes, the blocks and the
// storeys from their line.
void TkxDesignationPattern::SetFieldMargin(int margin) {
    if (margin < 3 || margin > 10)
        return;
    fieldMargin_ = margin;
    Arrange();
}

QWidget* TkxDesignationPattern::Canvas() const {
    return panel_ ? panel_->widget() : nullptr;
}

void TkxDesignationPattern::SetDesignPanel(QScrollArea* panel) {
    if (panel_) {
        // Without this, the old panel's later destruction would run PanelGone and drop the new
        // panel.
        disconnect(panel_, nullptr, this, nullptr);
        if (QWidget* canvas = panel_->widget())
            canvas->removeEventFilter(this);
    }
    panel_ = panel;
    if (panel) {
        // A panel without a widget gets a canvas that fills the viewport; the minimum width set in
        // Arrange then brings the scrolling.
        if (!panel->widget()) {
            panel->setWidget(new QWidget);
            panel->setWidgetResizable(true);
        }
        connect(panel, &QObject::destroyed, this, [this] { PanelGone(); });
        if (!line_) {
            line_ = new QFrame;
            line_->setFrameShape(QFrame::NoFrame);
            line_->setAutoFillBackground(true);
            QPalette p = line_->palette();
            // The frame has no border, so its filled background is the line; it takes the text
            // colour to match the box borders.
            p.setColor(QPalette::Window, p.color(QPalette::WindowText));
            line_->setPalette(p);
        }
        line_->setParent(panel->widget());
        // The boxes stand in the middle of the canvas's height: a resize lays them out again.
        panel->widget()->installEventFilter(this);
        line_->setFixedHeight(1);
        line_->hide();
        // Moves the labels at once, since Arrange below does nothing while an update is open.
        for (TkxFieldDef* box : all_)
            box->EnsureLabel();
    }
    Arrange();
}

bool TkxDesignationPattern::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == Canvas()) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Only the height matters: horizontal positions start from the left margin, and Arrange's
        // own minimum width can change the canvas's width. The event is passed on in either case.
        if (resize->size().height() != resize->oldSize().height())
            Arrange();
    }
    return QObject::eventFilter(watched, event);
}

void TkxDesignationPattern::PanelGone() {
    // The panel took the labels and the line with it.
    panel_ = nullptr;
}

// Turning captions on widens all boxes to the longest caption plus four spaces; calling it again
// with true measures anew. Captions that change later do not alter the width by themselves.
void TkxDesignationPattern::SetShowCaptions(bool show) {
    // Must be set before SetFieldWidth below, which would otherwise store the caption width as the
    // design width.
    showCaptions_ = show;
    if (show) {
        if (OnGetCaption) {
            int widest = 0;
            for (TkxFieldDef* box : all_) {
                const QFont font = box->Label() ? box->Label()->font() : QFont();
                widest = std::max(widest, QFontMetrics(font).horizontalAdvance(OnGetCaption(box) +
                                                                               QStringLiteral("    ")));
            }
            if (widest != 0)
                SetFieldWidth(widest);
        }
    } else {
        fieldWidth_ = designWidth_;
    }
    Arrange();
}

// Three boxes of 40 with margin 5 give 130. An empty block gives minus one margin, which Arrange
// relies on: it cancels the margin added after the block, so the next block leaves no double gap.
int TkxDesignationPattern::BlockWidth(int kind) const {
    const int count = blocks_[kind].Count();
    return count * fieldWidth_ + (count - 1) * fieldMargin_;
}

// Computes every position afresh from the block lists, so it can run after any change. Without a
// canvas, or inside BeginUpdate and EndUpdate, it does nothing.
void TkxDesignationPattern::Arrange() {
    QWidget* canvas = Canvas();
    if (!canvas || updates_ > 0)
        return;
    if (line_)
        line_->hide();
    // The canvas scrolls inside the panel, so its own coordinates need no scroll offset.
    const int x0 = fieldMargin_;
    // The main and right rows are centred in height and the storeys lie around that centre. With
    // canvas height 130, field height 30 and margin 5, y0 is 50, the upper boxes span 30 to 60,
    // the line is at 65 and the lower boxes start at 70.
    const int y0 = (canvas->height() - fieldHeight_) / 2;
    const int mainWidth = BlockWidth(0);
    // The longer storey decides where the right block begins. With width 40, margin 5, two main
    // boxes, one upper and three lower, the storeys start at 95, are 130 wide, and the right block
    // starts at 230.
    const int storeyWidth = std::max(BlockWidth(1), BlockWidth(2));
    const QPoint starts[4] = {
        {x0, y0},
        {x0 + mainWidth + fieldMargin_, y0 - fieldMargin_ - fieldHeight_ / 2},
        {x0 + mainWidth + fieldMargin_, y0 + fieldMargin_ + fieldHeight_ / 2},
        {x0 + mainWidth + storeyWidth + 2 * fieldMargin_, y0},
    };
    int right = 0;
    for (int kind = 0; kind < 4; ++kind) {
        int x = starts[kind].x();
        for (TkxFieldDef* box : blocks_[kind].boxes_) {
            box->EnsureLabel();
            if (QLabel* label = box->Label()) {
                label->setGeometry(x, starts[kind].y(), fieldWidth_, fieldHeight_);
                label->setText(showCaptions_ && OnGetCaption ? OnGetCaption(box) : QString());
            }
            // After setText, so the style hook is given the new caption.
            box->ApplyStyle();
            right = std::max(right, x + fieldWidth_);
            x += fieldWidth_ + fieldMargin_;
        }
    }
    if (HasStoreys() && line_) {
        line_->setGeometry(x0 + mainWidth + fieldMargin_, y0 + fieldHeight_ / 2, storeyWidth, 1);
        line_->show();
        line_->raise();
    }
    // The content grows wide enough to scroll to the last box.
    canvas->setMinimumWidth(right + fieldMargin_);
    canvas->update();
}

// Only the outermost EndUpdate lays out; one without a matching BeginUpdate is ignored.
void TkxDesignationPattern::EndUpdate() {
    if (updates_ > 0 && --updates_ == 0)
        Arrange();
}

// Deletes the boxes of all blocks with a single layout at the end; OnStructureChange is not
// called.
void TkxDesignationPattern::Clear() {
    BeginUpdate();
    for (auto& block : blocks_)
        block.SetCount(0);
    EndUpdate();
}

TkxFieldDef* TkxDesignationPattern::FocusedBox() const {
    for (TkxFieldDef* box : all_)
        if (box->focused_)
            return box;
    return nullptr;
}

// Searches in block order: main, upper, lower, right.
TkxFieldDef* TkxDesignationPattern::FirstBox() {
    for (auto& block : blocks_)
        if (block.Count())
            return block.First();
    return nullptr;
}

// A null field finds nothing; otherwise it would match the first empty box.
TkxFieldDef* TkxDesignationPattern::FindBox(const TFieldDef* field) const {
    if (!field)
        return nullptr;
    for (TkxFieldDef* box : all_)
        if (box->field_ == field)
            return box;
    return nullptr;
}

// Unlike SetFocused, this does not call OnChange.
void TkxDesignationPattern::ClearFocus() {
    for (TkxFieldDef* box : all_)
        box->focused_ = false;
    Arrange();
}

// A null target leaves the focus where it is, so an arrow key at the edge of the pattern has no
// effect.
void TkxDesignationPattern::Focus(TkxFieldDef* target) {
    if (target)
        target->SetFocused(true);
}

// Steps within the block first, then to the end of the block on the left. From the right block the
// upper storey comes before the lower one, so going right from the last lower box and left again
// can land on the last upper box.
TkxFieldDef* TkxDesignationPattern::LeftOf(TkxFieldDef* box) {
    if (!box)
        return nullptr;
    if (box->Index() > 0)
        return box->block_->Box(box->Index() - 1);
    switch (box->BlockKind()) {
    case TkxFieldDef::bkRight:
        if (TkxFieldDef* b = blocks_[1].Last())
            return b;
        if (TkxFieldDef* b = blocks_[2].Last())
            return b;
        return blocks_[0].Last();
    case TkxFieldDef::bkUpper:
    case TkxFieldDef::bkLower:
        return blocks_[0].Last();
    default:
        return nullptr;
    }
}

// The mirror of LeftOf: after the last main box comes the first upper one, or the first lower one
// if the upper storey is empty; both storeys lead on to the right block.
TkxFieldDef* TkxDesignationPattern::RightOf(TkxFieldDef* box) {
    if (!box)
        return nullptr;
    if (box->Index() < box->block_->Count() - 1)
        return box->block_->Box(box->Index() + 1);
    switch (box->BlockKind()) {
    case TkxFieldDef::bkMain:
        if (TkxFieldDef* b = blocks_[1].First())
            return b;
        return blocks_[2].First();
    case TkxFieldDef::bkUpper:
    case TkxFieldDef::bkLower:
        return blocks_[3].First();
    default:
        return nullptr;
    }
}

namespace {
// The box of the block at the index, or its last one when the index is past its end.
TkxFieldDef* atOrLast(TkxDesignationPatternBlock* block, int index) {
    // With two boxes, index 4 gives the second one. The index must not be negative.
    return index < block->Count() ? block->Box(index) : block->Last();
}
} // namespace

// Between storeys the position is kept as far as the upper one reaches. From main the nearest
// upper box is the first, from the right block the last. There is nothing above the upper storey.
TkxFieldDef* TkxDesignationPattern::Above(TkxFieldDef* box) {
    if (!box)
        return nullptr;
    switch (box->BlockKind()) {
    case TkxFieldDef::bkMain:
        return blocks_[1].First();
    case TkxFieldDef::bkRight:
        return blocks_[1].Last();
    case TkxFieldDef::bkLower:
        return atOrLast(&blocks_[1], box->Index());
    default:
        return nullptr;
    }
}

TkxFieldDef* TkxDesignationPattern::Below(TkxFieldDef* box) {
    if (!box)
        return nullptr;
    switch (box->BlockKind()) {
    case TkxFieldDef::bkMain:
        return blocks_[2].First();
    case TkxFieldDef::bkRight:
        return blocks_[2].Last();
    case TkxFieldDef::bkUpper:
        return atOrLast(&blocks_[2], box->Index());
    default:
        return nullptr;
    }
}

void TkxDesignationPattern::FocusLeft() {
    Focus(LeftOf(FocusedBox()));
}

void TkxDesignationPattern::FocusRight() {
    Focus(RightOf(FocusedBox()));
}

void TkxDesignationPattern::FocusUp() {
    Focus(Above(FocusedBox()));
}

void TkxDesignationPattern::FocusDown() {
    Focus(Below(FocusedBox()));
}

// The field is set before the layout and the callback, so both see the finished box. The new box
// does not take the focus.
TkxFieldDef* TkxDesignationPattern::Insert(int kind, int index, TFieldDef* field) {
    auto* box = new TkxFieldDef(&blocks_[kind], index);
    box->SetFieldDef(field);
    Arrange();
    if (OnStructureChange)
        OnStructureChange(box);
    return box;
}

TkxFieldDef* TkxDesignationPattern::AddFirst(TFieldDef* field) {
    return Insert(TkxFieldDef::bkMain, 0, field);
}

// With storeys present the pattern's end is the right block, otherwise the end of main; -1
// appends.
TkxFieldDef* TkxDesignationPattern::AddLast(TFieldDef* field) {
    return Insert(HasStoreys() ? TkxFieldDef::bkRight : TkxFieldDef::bkMain, -1, field);
}

TkxFieldDef* TkxDesignationPattern::AddAfterFocused(TFieldDef* field) {
    TkxFieldDef* focused = FocusedBox();
    if (!focused)
        return nullptr;
    return Insert(focused->BlockKind(), focused->Index() + 1, field);
}

// Uses the focused box's index whatever its block, which puts the new box above a focused lower
// one. If the upper storey is shorter, it is appended: index 2 with one upper box becomes index 1.
// CanAddUp is not checked here; that is up to the caller.
TkxFieldDef* TkxDesignationPattern::AddUp(TFieldDef* field) {
    TkxFieldDef* focused = FocusedBox();
    return Insert(TkxFieldDef::bkUpper, focused ? focused->Index() : -1, field);
}

TkxFieldDef* TkxDesignationPattern::AddDown(TFieldDef* field) {
    TkxFieldDef* focused = FocusedBox();
    return Insert(TkxFieldDef::bkLower, focused ? focused->Index() : -1, field);
}

// Splits main after splitAt: with A B C D split at B, main keeps A B and the right block gets C D.
// If splitAt is null or outside main, nothing moves and the fraction follows the whole main row.
// One layout and one OnStructureChange cover the whole change.
TkxFieldDef* TkxDesignationPattern::AddFraction(TkxFieldDef* splitAt, TFieldDef* upper, TFieldDef* lower) {
    BeginUpdate();
    if (splitAt && splitAt->BlockKind() == TkxFieldDef::bkMain) {
        auto& main = blocks_[0].boxes_;
        const int from = splitAt->Index() + 1;
        // A copy, because Remove changes the list being walked.
        const std::vector<TkxFieldDef*> moving(main.begin() + from, main.end());
        for (TkxFieldDef* box : moving) {
            blocks_[0].Remove(box);
            blocks_[3].Insert(box, -1);
        }
    }
    auto* lowerBox = new TkxFieldDef(&blocks_[2], 0);
    lowerBox->SetFieldDef(lower);
    auto* upperBox = new TkxFieldDef(&blocks_[1], 0);
    upperBox->SetFieldDef(upper);
    EndUpdate();
    if (OnStructureChange)
        OnStructureChange(upperBox);
    return upperBox;
}

// Deletes the box and returns the one that should come next, null if none is left; the caller has
// to focus it. OnStructureChange receives the same box.
TkxFieldDef* TkxDesignationPattern::DeleteBox(TkxFieldDef* box) {
    if (!box)
        return nullptr;
    BeginUpdate();
    // Block, kind and index are read now, as the box is gone before they are needed.
    TkxDesignationPatternBlock* block = box->block_;
    const int kind = block->kind_;
    const int index = box->Index();
    delete box;
    // Without storeys nothing parts main from the right block, so its boxes rejoin main in order.
    // This comes before the choice of the next box: deleting the only storey box between A B and C
    // D makes main A B C D and yields D.
    if (!HasStoreys()) {
        const std::vector<TkxFieldDef*> moving = blocks_[3].boxes_;
        for (TkxFieldDef* b : moving) {
            blocks_[3].Remove(b);
            blocks_[0].Insert(b, -1);
        }
    }
    TkxFieldDef* next = nullptr;
    if (block->Count()) {
        // The box that slid into the freed place, or the new last one.
        next = atOrLast(block, index);
    } else {
        switch (kind) {
        case TkxFieldDef::bkMain:
            next = blocks_[1].First() ? blocks_[1].First() : blocks_[2].First() ? blocks_[2].First() : blocks_[3].First();
            break;
        case TkxFieldDef::bkUpper:
            next = blocks_[2].First() ? blocks_[2].First() : blocks_[3].Last() ? blocks_[3].Last() : blocks_[0].Last();
            break;
        case TkxFieldDef::bkLower:
            next = blocks_[1].First() ? blocks_[1].First() : blocks_[3].Last() ? blocks_[3].Last() : blocks_[0].Last();
            break;
        default:
            next = blocks_[1].Last() ? blocks_[1].Last() : blocks_[2].Last() ? blocks_[2].Last() : blocks_[0].Last();
            break;
        }
    }
    EndUpdate();
    if (OnStructureChange)
        OnStructureChange(next);
    return next;
}

void TkxDesignationPattern::MoveFocusedLeft() {
    TkxFieldDef* box = FocusedBox();
    // The box keeps its focus as it moves, so the focus goes along with the field.
    if (box)
        box->MoveLeft();
}

void TkxDesignationPattern::MoveFocusedRight() {
    TkxFieldDef* box = FocusedBox();
    if (box)
        box->MoveRight();
}

// A lower box is added opposite a focused upper one, so the focus must be in the upper storey;
// CanAddUp is the reverse.
bool TkxDesignationPattern::CanAddDown() const {
    const TkxFieldDef* focused = FocusedBox();
    return editable_ && !storeysForbidden_ && focused && focused->BlockKind() == TkxFieldDef::bkUpper;
}

bool TkxDesignationPattern::CanAddUp() const {
    const TkxFieldDef* focused = FocusedBox();
    return editable_ && !storeysForbidden_ && focused && focused->BlockKind() == TkxFieldDef::bkLower;
}

bool TkxDesignationPattern::CanAddFraction() const {
    return editable_ && !storeysForbidden_ && !HasStoreys();
}

// Takes canvas coordinates, the same ones label geometry uses. The gaps between boxes yield null.
TkxFieldDef* TkxDesignationPattern::BoxAt(const QPoint& canvasPos) const {
    for (TkxFieldDef* box : all_)
        if (box->Label() && box->Label()->isVisible() && box->Label()->geometry().contains(canvasPos))
            return box;
    return nullptr;
}

// x is measured from the target label's left edge: the left half drops before the target, the
// right half after it, the exact middle does nothing. The target may be in another block, since
// Insert gives the box its new block.
bool TkxDesignationPattern::DropBox(TkxFieldDef* dragged, TkxFieldDef* target, int x) {
    if (!editable_ || !dragged || !target || dragged == target || !target->Label())
        return false;
    const int middle = target->Label()->width() / 2;
    if (x == middle)
        return false;
    BeginUpdate();
    dragged->block_->Remove(dragged);
    TkxDesignationPatternBlock* block = target->block_;
    // The target's index is read after the removal, which may have shifted it. Dragging A onto the
    // right half of C in A B C: B C remain, C is at 1, A goes in at 2, giving B C A.
    block->Insert(dragged, block->IndexOf(target) + (x < middle ? 0 : 1));
    EndUpdate();
    if (OnStructureChange)
        OnStructureChange(target);
    if (OnChange)
        OnChange(dragged);
    return true;
}

// Registers once per space, however many fields come from it; the registration stays until the
// control is destroyed. The field must not be null.
void TkxDesignationPattern::Watch(TFieldDef* field) {
    osys::ObjectSpace* space = &field->space();
    if (watched_.insert(space).second)
        space->addChangeObserver(this);
}

void TkxDesignationPattern::objectDeleting(osys::Object* object) {
    // A field deleted under the control (an undo, another window) leaves its box empty.
    bool any = false;
    // Goes through all boxes, as more than one may show the same field. The boxes stay in place
    // and no callback runs.
    for (TkxFieldDef* box : all_)
        if (box->field_ && static_cast<osys::Object*>(box->field_) == object) {
            box->field_ = nullptr;
            any = true;
        }
    if (any)
        Arrange();
}

// The focus moves on the press, so a click focuses a box even when the pattern is not editable.
// Whether it turns into a drag is decided in MouseMoved.
void TkxDesignationPattern::MousePressed(TkxFieldDef* box, const QPoint& global) {
    pressed_ = box;
    pressedAt_ = global;
    dragging_ = false;
    box->SetFocused(true);
}

// Once begun, a drag lasts until the release, even if the mouse returns to its start. A pattern
// that is not editable never starts one.
void TkxDesignationPattern::MouseMoved(const QPoint& global) {
    const QPoint d = global - pressedAt_;
    if (pressed_ && !dragging_ && editable_ &&
        (std::abs(d.x()) >= kDragThreshold || std::abs(d.y()) >= kDragThreshold))
        dragging_ = true;
}

void TkxDesignationPattern::MouseReleased(const QPoint& global) {
    // The press state is cleared before DropBox, so its callbacks find no press in progress.
    TkxFieldDef* dragged = dragging_ ? pressed_ : nullptr;
    pressed_ = nullptr;
    dragging_ = false;
    QWidget* canvas = Canvas();
    if (!dragged || !canvas)
        return;
    // The dragged label keeps receiving the mouse events, so the target has to be found from the
    // global position. A release over a gap drops nothing.
    const QPoint at = canvas->mapFromGlobal(global);
    TkxFieldDef* target = BoxAt(at);
    if (target && target->Label())
        DropBox(dragged, target, at.x() - target->Label()->x());
}

// ---------------------------------------------------------------------------------------------------
// TkxFieldDefLabel

TkxFieldDefLabel::TkxFieldDefLabel(TkxFieldDef* box, QWidget* parent) : QLabel(parent), box_(box) {
    setAlignment(Qt::AlignCenter);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAttribute(Qt::WA_Hover);
}

// box_ is null between the box's destruction and the label's delayed deletion; the handlers then
// fall back to QLabel.
void TkxFieldDefLabel::mousePressEvent(QMouseEvent* event) {
    if (!box_ || event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    box_->Control()->MousePressed(box_, event->globalPosition().toPoint());
}

void TkxFieldDefLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!box_ || !box_->Control()->PressedBox())
        return QLabel::mouseMoveEvent(event);
    box_->Control()->MouseMoved(event->globalPosition().toPoint());
}

void TkxFieldDefLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The release that follows a double click finds no pressed box and goes to QLabel.
    if (!box_ || event->button() != Qt::LeftButton || !box_->Control()->PressedBox())
        return QLabel::mouseReleaseEvent(event);
    box_->Control()->MouseReleased(event->globalPosition().toPoint());
}

void TkxFieldDefLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    TkxDesignationPattern* control = box_ ? box_->Control() : nullptr;
    if (!control || !control->OnDblClick)
        return QLabel::mouseDoubleClickEvent(event);
    box_->SetFocused(true);
    // Must stay the last step: the callback may delete the box, so box_ is not used after it.
    control->OnDblClick(box_);
}

void TkxFieldDefLabel::enterEvent(QEnterEvent* event) {
    if (box_ && box_->Control()->OnMouseEnter)
        box_->Control()->OnMouseEnter(box_);
    QLabel::enterEvent(event);
}

void TkxFieldDefLabel::leaveEvent(QEvent* event) {
    if (box_ && box_->Control()->OnMouseLeave)
        box_->Control()->OnMouseLeave(box_);
    QLabel::leaveEvent(event);
}
