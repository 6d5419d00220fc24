#pragma once

class QObject;
class QWidget;

// The one look of every form, and controls made read-only or editable as a whole. Both become
// component processors of the form manager once it exists; until then forms call them directly.
class TcxComponentStyleManager {
public:
    // A widget with its own style goes back to the application's; one with the dynamic property
    // "tag" = -1 keeps its own.
    static void ApplyStyle(QObject* component);
    // Text, spin and combo edits: read-only when not editable, with the parent's background; a combo
    // box opens its list only when editable; the buttons of a button edit (actions of a line edit) are
    // enabled only when editable; check boxes, buttons and radio buttons are enabled when editable.
    static void ApplyEditable(QWidget* control, bool editable);
};
