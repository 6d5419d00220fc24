// The layout of a designation pattern as rows of small boxes, one per field: the main line, the upper
// and lower storeys one above the other with a fraction line between them, and the right part after
// the storeys. The control knows nothing of business objects except that each box shows a TFieldDef;
// the owner reads the layout back from the four blocks.
#pragma once

#include "platform/objectsystem/core/Interfaces.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <set>
#include <vector>

class TFieldDef;
class TkxDesignationPattern;
class TkxDesignationPatternBlock;
namespace osys {
class ObjectSpace;
}

// How a box looks.
struct TkxFieldDefStyle {
    QColor Color;        // background
    int BorderWidth = 1; // 1 single, 2 thick
    bool Shadow = false;
    bool operator==(const TkxFieldDefStyle&) const = default;
};

// One box: the field it shows (held weakly: a field deleted under the control leaves the box empty)
// and its label on the design panel.
class TkxFieldDef {
public:
    enum Kind { bkMain = 0, bkUpper = 1, bkLower = 2, bkRight = 3 };

    TkxFieldDef(TkxDesignationPatternBlock* block, int index = -1);
    ~TkxFieldDef();
    TkxFieldDef(const TkxFieldDef&) = delete;
    TkxFieldDef& operator=(const TkxFieldDef&) = delete;

    TkxDesignationPatternBlock* Block() const { return block_; }
    TkxDesignationPattern* Control() const;
    int Index() const;
    int BlockKind() const;

    TFieldDef* FieldDef() const { return field_; }
    void SetFieldDef(TFieldDef* field);

    bool Selected() const { return selected_; }
    void SetSelected(bool selected);
    bool Focused() const { return focused_; }
    // True clears every other box's focus first, then reports the box through OnChange.
    void SetFocused(bool focused);

    // Swaps with the neighbour in the block; nothing at the block's end.
    void MoveLeft();
    void MoveRight();

    // The style the box was last drawn with.
    const TkxFieldDefStyle& AppliedStyle() const { return applied_; }
    void ApplyStyle();

    QLabel* Label() const { return label_; }

private:
    friend class TkxDesignationPattern;
    friend class TkxDesignationPatternBlock;
    void Swap(int step);
    void EnsureLabel();

    TkxDesignationPatternBlock* block_;
    TFieldDef* field_ = nullptr;
    bool selected_ = false;
    bool focused_ = false;
    TkxFieldDefStyle applied_;
    QPointer<QLabel> label_;
};

// One of the four rows of boxes.
class TkxDesignationPatternBlock {
public:
    TkxDesignationPatternBlock(TkxDesignationPattern* control, int kind) : control_(control), kind_(kind) {}
    ~TkxDesignationPatternBlock();
    TkxDesignationPatternBlock(const TkxDesignationPatternBlock&) = delete;
    TkxDesignationPatternBlock& operator=(const TkxDesignationPatternBlock&) = delete;

    TkxDesignationPattern* Control() const { return control_; }
    int Kind() const { return kind_; }
    int Count() const { return int(boxes_.size()); }
    // Grows with empty boxes at the end or frees boxes from the end, then lays out.
    void SetCount(int count);
    TkxFieldDef* Box(int index) const { return index >= 0 && index < Count() ? boxes_[index] : nullptr; }
    TkxFieldDef* First() const { return Box(0); }
    TkxFieldDef* Last() const { return Box(Count() - 1); }
    int IndexOf(const TkxFieldDef* box) const;
    const std::vector<TkxFieldDef*>& Boxes() const { return boxes_; }
    // The fields of the boxes in order (an emptied box gives none).
    std::vector<TFieldDef*> Fields() const;

private:
    friend class TkxFieldDef;
    friend class TkxDesignationPattern;
    void Insert(TkxFieldDef* box, int index);
    void Remove(TkxFieldDef* box);

    TkxDesignationPattern* control_;
    int kind_;
    std::vector<TkxFieldDef*> boxes_;
};

class TkxDesignationPattern : public QObject, private osys::ChangeObserver {
    Q_OBJECT
public:
    explicit TkxDesignationPattern(QObject* parent = nullptr);
    ~TkxDesignationPattern() override;

    using TBoxEvent = std::function<void(TkxFieldDef* box)>;
    TBoxEvent OnChange;
    TBoxEvent OnMouseEnter;
    TBoxEvent OnMouseLeave;
    TBoxEvent OnDblClick;
    TBoxEvent OnStructureChange;
    std::function<QString(TkxFieldDef* box)> OnGetCaption;
    std::function<void(TkxFieldDef* box, TkxFieldDefStyle& style, QString& text)> OnCustomGetStyle;

    TkxDesignationPatternBlock* leftSequence() { return &blocks_[0]; }
    TkxDesignationPatternBlock* topSequence() { return &blocks_[1]; }
    TkxDesignationPatternBlock* bottomSequence() { return &blocks_[2]; }
    TkxDesignationPatternBlock* rightSequence() { return &blocks_[3]; }
    TkxDesignationPatternBlock* Block(int kind) { return &blocks_[kind]; }

    int FieldWidth() const { return fieldWidth_; }
    void SetFieldWidth(int width);   // 30 or more
    int FieldHeight() const { return fieldHeight_; }
    void SetFieldHeight(int height); // above 21
    int FieldMargin() const { return fieldMargin_; }
    void SetFieldMargin(int margin); // 3 to 10

    QScrollArea* DesignPanel() const { return panel_; }
    void SetDesignPanel(QScrollArea* panel);
    // The widget the boxes stand on: the panel's own widget.
    QWidget* Canvas() const;
    QFrame* FractionLine() const { return line_; }

    TkxFieldDefStyle Style;
    TkxFieldDefStyle StyleSelected;
    TkxFieldDefStyle StyleFocused;

    bool Editable() const { return editable_; }
    void SetEditable(bool editable) { editable_ = editable; }
    bool StoreysForbidden() const { return storeysForbidden_; }
    void SetStoreysForbidden(bool forbidden) { storeysForbidden_ = forbidden; }
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool show);

    void Arrange();
    void BeginUpdate() { ++updates_; }
    void EndUpdate();
    void Clear();

    // Every box, in the order they were made.
    const std::vector<TkxFieldDef*>& Boxes() const { return all_; }
    TkxFieldDef* FocusedBox() const;
    TkxFieldDef* FirstBox();
    TkxFieldDef* FindBox(const TFieldDef* field) const;
    void ClearFocus();
    void FocusLeft();
    void FocusRight();
    void FocusUp();
    void FocusDown();
    // Where a focus move from the box would go (none: it stays).
    TkxFieldDef* LeftOf(TkxFieldDef* box);
    TkxFieldDef* RightOf(TkxFieldDef* box);
    TkxFieldDef* Above(TkxFieldDef* box);
    TkxFieldDef* Below(TkxFieldDef* box);

    TkxFieldDef* AddFirst(TFieldDef* field);
    TkxFieldDef* AddLast(TFieldDef* field);
    TkxFieldDef* AddAfterFocused(TFieldDef* field);
    TkxFieldDef* AddUp(TFieldDef* field);
    TkxFieldDef* AddDown(TFieldDef* field);
    // Splits the main line after splitAt (the boxes after it become the right part) and starts both
    // storeys; answers the upper box.
    TkxFieldDef* AddFraction(TkxFieldDef* splitAt, TFieldDef* upper, TFieldDef* lower);
    // Frees the box and answers the one that should take the focus.
    TkxFieldDef* DeleteBox(TkxFieldDef* box);
    void MoveFocusedLeft();
    void MoveFocusedRight();

    bool CanDelete() const { return editable_ && FocusedBox(); }
    bool CanAddAfterFocused() const { return editable_ && FocusedBox(); }
    bool CanAddFirst() const { return editable_; }
    bool CanAddLast() const { return editable_; }
    bool CanAddDown() const;
    bool CanAddUp() const;
    bool CanAddFraction() const;

    // The box whose label is at a point of the canvas; none over the empty area.
    TkxFieldDef* BoxAt(const QPoint& canvasPos) const;
    // Moves the dragged box beside the target: before it when x (in the target's label) is left of
    // the label's middle, after it when right; refused exactly at the middle, onto itself, or when
    // not editable.
    bool DropBox(TkxFieldDef* dragged, TkxFieldDef* target, int x);
    // The box pressed with the left button while the button is held; the drag under way.
    TkxFieldDef* PressedBox() const { return pressed_; }
    bool Dragging() const { return dragging_; }

private:
    friend class TkxFieldDef;
    friend class TkxFieldDefLabel;
    TkxFieldDef* Insert(int kind, int index, TFieldDef* field);
    void Focus(TkxFieldDef* target);
    int BlockWidth(int kind) const;
    bool HasStoreys() const { return !blocks_[1].boxes_.empty() || !blocks_[2].boxes_.empty(); }
    void Watch(TFieldDef* field);
    void Forget(TkxFieldDef* box);
    void objectDeleting(osys::Object* object) override;
    void PanelGone();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The mouse: a press on a box, a move past the threshold starts the drag, the release drops it.
    void MousePressed(TkxFieldDef* box, const QPoint& global);
    void MouseMoved(const QPoint& global);
    void MouseReleased(const QPoint& global);

    TkxDesignationPatternBlock blocks_[4] = {{this, 0}, {this, 1}, {this, 2}, {this, 3}};
    TkxFieldDef* pressed_ = nullptr;
    QPoint pressedAt_;
    bool dragging_ = false;
    std::vector<TkxFieldDef*> all_;
    std::set<osys::ObjectSpace*> watched_;
    QPointer<QScrollArea> panel_;
    QPointer<QFrame> line_;
    int fieldWidth_ = 60;
    int fieldHeight_ = 24;
    int fieldMargin_ = 4;
    int designWidth_ = 60;
    int updates_ = 0;
    bool editable_ = true;
    bool storeysForbidden_ = false;
    bool showCaptions_ = false;
};

// The label of a box: its mouse handling focuses the box, reports double clicks and hovering, and
// drags the box onto another one (a drag starts after 5 pixels; the drop is at the release). The
// control keeps the drag, so whichever label the events reach, the drop lands where the mouse is.
class TkxFieldDefLabel : public QLabel {
    Q_OBJECT
public:
    TkxFieldDefLabel(TkxFieldDef* box, QWidget* parent);
    TkxFieldDef* Box() const { return box_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class TkxFieldDef;
    TkxFieldDef* box_;
};
