#pragma once

#include "platform/objectsystem/core/ObjectList.h"

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

// The small window that shows how far LoadObjects has got. At most one exists.
class TfrmLoadObjects : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoadObjects(QWidget* owner = nullptr);
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar = nullptr;
};

// Makes the object system load a list of objects (and one member of each) behind a progress window:
// with an expression, the list is what it gives on the list (evaluated under the wait window); with
// a member name, each object's member is read as text, from the first object on (forward) or from the
// last. Events are processed after every step. A call made while another runs (from those events)
// uses the window of the outer call and leaves it to that call.
void LoadObjects(QWidget* owner, const osys::ObjectList& list, const QString& memberName,
                 const QString& expression, bool forward, const QString& caption);
// The progress window while LoadObjects runs; none otherwise.
TfrmLoadObjects* LoadObjectsForm();
