/*
 * Walks a list of objects, reading one member of each, while a small frameless window shows the
 * progress. The file-level pointer theForm marks a running call: the outermost call creates the
 * window, sets the pointer and clears it at the end, and nested calls find it set and reuse the
 * window. An expression, if given, replaces the list before the walk begins.
 */
#include "Client/ui/LoadObjects.h"

#include "Client/base/Localization.h"
#include "Client/base/Waiting.h"
#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

namespace {
TfrmLoadObjects* theForm = nullptr;

// The evaluator comes from the space of the first object, so an empty list has none and its
// expression is then not evaluated.
osys::ocl::Evaluator* EvaluatorOf(const osys::ObjectList& list) {
    if (list.isEmpty())
        return nullptr;
    return dynamic_cast<osys::ocl::Evaluator*>(list.at(0)->space().derivationEvaluator());
}
} // namespace

TfrmLoadObjects::TfrmLoadObjects(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    resize(489, 64);
    setMinimumSize(289, 62);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Window);
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    Label1 = new QLabel(QStringLiteral("Получение данных"), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Label1);
    ProgressBar = new QProgressBar(panel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    layout->addWidget(ProgressBar);
}

TfrmLoadObjects* LoadObjectsForm() {
    return theForm;
}

void LoadObjects(QWidget* owner, const osys::ObjectList& source, const QString& memberName,
                 const QString& expression, bool forward, const QString& caption) {
    // An inner call (from the events an outer one processes) works in the outer call's window.
    const bool mine = theForm == nullptr;
    std::unique_ptr<TfrmLoadObjects> holder;
    if (mine) {
        holder = std::make_unique<TfrmLoadObjects>(owner);
        theForm = holder.get();
        // The window is centred on its owner, or on the primary screen without one; with neither,
        // the rectangle is invalid and the window is not moved.
        const QRect area =
            owner ? owner->frameGeometry()
                  : (QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect());
        if (area.isValid())
            theForm->move(area.center() - theForm->rect().center());
    }
    // Declared after holder and so destroyed before it: theForm is already null when the window is
    // deleted, also when an exception leaves the function.
    struct Release {
        bool mine;
        ~Release() {
            if (mine)
                theForm = nullptr;
        }
    } release{mine};
    TfrmLoadObjects* form = theForm;
    form->Label1->setText(caption.isEmpty() ? LocalizeString(QStringLiteral("Получение данных")) : caption);

    osys::ObjectList list = source;
    osys::ocl::Evaluator* ocl = EvaluatorOf(source);
    if (!expression.isEmpty() && ocl) {
        ShowWaitForm(QStringLiteral("Получение данных..."), owner);
        // The destructor takes the wait window down even if evaluate throws.
        struct Hide {
            ~Hide() { HideWaitForm(); }
        } hide;
        list = ocl->evaluate(expression, source).objects();
    }
    const int count = list.count();
    form->ProgressBar->setMaximum(count);
    form->ProgressBar->setValue(0);
    form->show();
    form->repaint();
    for (int i = 0; i < count; ++i) {
        if (!memberName.isEmpty()) {
            // Backwards with three objects, i = 0, 1, 2 reads the indexes 2, 1, 0, while the bar
            // still counts upwards.
            osys::Object* o = list.at(forward ? i : count - 1 - i);
            // A null object or a class without this member gives -1; nothing is read, but the step
            // still counts.
            const int number = o ? o->classInfo()->memberIndex(memberName) : -1;
            if (number >= 0) {
                const osys::Value& value = o->value(number);
                // The text itself is thrown away; it is asked for only so that what it needs gets
                // loaded.
                if (ocl)
                    (void)ocl->text(value, 1);
            }
        }
        form->ProgressBar->setValue(i + 1);
        // Keeps the window alive during the walk, and is also the point where a nested LoadObjects
        // call can start.
        QApplication::processEvents();
        form->repaint();
    }
}
