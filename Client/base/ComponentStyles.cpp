/*
 * Returns widgets to the application's style and switches a control between read-only and editable
 * as a whole. The control's type is found by casting; a combo box, which has no read-only mode of
 * its own in Qt, gets a dynamic property plus an event filter. ApplyEditable writes that property
 * and the filter reads it at each event, so the filter stays installed in both states.
 */
#include "Client/base/ComponentStyles.h"

#include "Client/base/ShellUtils.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Keeps a combo box's list shut while the combo is read-only (its "readOnly" property).
class ComboLock : public QObject {
public:
    // One object can serve every combo box because it holds no state: what it needs is read from
    // the watched widget. It is never deleted, so no combo outlives it.
    static ComboLock& instance() {
        static ComboLock* lock = new ComboLock;
        return *lock;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A property that was never set reads as false, so such a combo keeps all its events.
        if (!watched->property("readOnly").toBool())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Swallows the keys that open the list or move the current item. Tab is not among
            // them, so the focus can still leave by keyboard.
            return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                   key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End ||
                   key == Qt::Key_F4 || key == Qt::Key_Space;
        }
        default:
            return false;
        }
    }
};

} // namespace

void TcxComponentStyleManager::ApplyStyle(QObject* component) {
    auto* w = qobject_cast<QWidget*>(component);
    // A widget without the property gives 0 here, so only an explicit -1 opts out.
    if (!w || w->property("tag").toInt() == -1)
        return;
    if (w->style() != QApplication::style())
        w->setStyle(nullptr);
}

// The later tests stand apart from the first chain because a line edit is met twice: once for its
// text, once for its actions.
void TcxComponentStyleManager::ApplyEditable(QWidget* control, bool editable) {
    if (!control)
        return;
    // Edits: read-only with the parent's colour.
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
        // Through the property: a bound button label remembers it.
        e->setProperty("readOnly", !editable);
        SetParentColor(e, !editable);
    } else if (auto* s = qobject_cast<QAbstractSpinBox*>(control)) {
        s->setReadOnly(!editable);
        SetParentColor(s, !editable);
    } else if (auto* t = qobject_cast<QTextEdit*>(control)) {
        t->setReadOnly(!editable);
        SetParentColor(t, !editable);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(control)) {
        p->setReadOnly(!editable);
        SetParentColor(p, !editable);
    }
    // Combo boxes: the list opens only when editable.
    if (auto* c = qobject_cast<QComboBox*>(control)) {
        c->setProperty("readOnly", !editable);
        // Removed and installed again, the filter is present once however often this runs, and it
        // comes before filters installed earlier.
        c->removeEventFilter(&ComboLock::instance());
        c->installEventFilter(&ComboLock::instance());
        // Null unless the combo accepts typed text. The filter lets letter keys through, so typing
        // is stopped by the line edit's own flag.
        if (c->lineEdit())
            c->lineEdit()->setReadOnly(!editable);
        SetParentColor(c, !editable);
    }
    // Button edits: their buttons work only when editable.
    if (auto* e = qobject_cast<QLineEdit*>(control))
        for (QAction* a : e->actions())
            a->setEnabled(editable);
    // Check boxes, buttons, radio buttons.
    if (auto* b = qobject_cast<QAbstractButton*>(control))
        b->setEnabled(editable);
}
