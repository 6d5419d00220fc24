/*
 * Adds texts drawn from the wizard's object to the wizard window: a status line of the form "name:
 * value" and, if a format is set, the caption. SetWizard puts the object into a handle, and
 * Resubscribe attaches subscribers to it that rebuild the texts when something they read changes.
 * Subscribers hold a pointer to the handle, so they are released before it wherever it is
 * replaced. Without a handle the caption falls back to the dialog caption and the status line is
 * left alone.
 */
#include "Client/ui/wizard/qorWizardFormImpl.h"

#include "Client/base/DialogTools.h"
#include "Client/base/SlotGuard.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/model/Model.h"

#include <algorithm>

TqorWizardForm::TqorWizardForm(QWidget* parent) : TkxWizardForm(parent) {
    setObjectName(QStringLiteral("qorWizardForm"));
}

TqorWizardForm::~TqorWizardForm() {
    // The followers go before the handle they follow.
    captionSubscriber_.reset();
    BoldPlaceableSubscriber.reset();
    nameSubscriber_.reset();
    handle_.reset();
}

// A value made only of spaces or punctuation counts as empty: "Order" with "A-12" gives "Order:
// A-12", while "Order" with "-" gives just "Order".
QString WizardStatusLine(const QString& name, const QString& value) {
    const bool says = std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    return says ? QStringLiteral("%1: %2").arg(name, value) : name;
}

void TqorWizardForm::SetWizard(TkxCustomWizard* wizard) {
    TkxWizardForm::SetWizard(wizard);
    captionSubscriber_.reset();
    BoldPlaceableSubscriber.reset();
    nameSubscriber_.reset();
    handle_.reset();
    // A wizard with its own OnGetStatusBar gets no handle, since the base window already writes
    // that handler's text in UpdateStep and two sources would overwrite each other. This also
    // leaves the caption format unused for such a wizard.
    if (wizard && !wizard->OnGetStatusBar && wizard->WizardSystem) {
        handle_ = std::make_unique<osys::ReferenceHandle>(wizard->WizardSystem.data());
        handle_->setValue(wizard->WizardObject);
    }
    Resubscribe();
}

// The format wins only if it yields some text; an empty or failed evaluation falls through to the
// dialog caption, so the title does not go blank because of it.
QString TqorWizardForm::GetCaption() const {
    if (!captionFormat_.isEmpty() && handle_) {
        const QString text = EvaluateText(captionFormat_);
        if (!text.isEmpty())
            return text;
    }
    return GetDialogCaption();
}

void TqorWizardForm::SetStatusNameMember(const QString& member) {
    statusNameMember_ = member;
    Resubscribe();
}

void TqorWizardForm::SetStatusExpression(const QString& expression) {
    statusExpression_ = expression;
    Resubscribe();
}

void TqorWizardForm::SetCaptionFormat(const QString& expression) {
    captionFormat_ = expression;
    Resubscribe();
}

void TqorWizardForm::SetWizardStdCloseQuery(TkxWizardForm* form, bool flag) {
    if (!form || !form->Wizard())
        return;
    TkxCustomWizard* wizard = form->Wizard();
    if (flag)
        wizard->Options &= ~woUseStdCloseQuery;
    else
        wizard->Options |= woUseStdCloseQuery;
}

// Rebuilds the subscribers from the current expressions, then both texts. It runs after each
// change of an expression or wizard, so the setters may be called in any order, before or after
// SetWizard.
void TqorWizardForm::Resubscribe() {
    BoldPlaceableSubscriber.reset();
    nameSubscriber_.reset();
    captionSubscriber_.reset();
    if (handle_) {
        // Each watches what its text reads; a change of any rebuilds the texts once it is delivered.
        auto follow = [this](const QString& expression, auto rebuild) {
            auto subscriber = std::make_unique<osys::PlaceableSubscriber>();
            subscriber->setExpression(expression);
            subscriber->setOnReceive(rebuild);
            subscriber->setHandle(handle_.get());
            subscriber->display();
            return subscriber;
        };
        nameSubscriber_ = follow(statusNameMember_, [this] { BuildStatusText(); });
        BoldPlaceableSubscriber = follow(statusExpression_, [this] { BuildStatusText(); });
        // An empty format needs no subscriber, because GetCaption does not evaluate it.
        if (!captionFormat_.isEmpty())
            captionSubscriber_ = follow(captionFormat_, [this] { setWindowTitle(GetCaption()); });
    }
    BuildStatusText();
    if (Wizard())
        setWindowTitle(GetCaption());
}

// Answers an empty string when there is no handle or object, and also when the evaluation throws;
// the exception is passed to TellLater and does not reach the caller.
QString TqorWizardForm::EvaluateText(const QString& expression) const {
    osys::Object* object = handle_ ? handle_->object() : nullptr;
    if (!object)
        return {};
    try {
        osys::ocl::Evaluator& ev = handle_->system()->evaluator();
        return ev.text(ev.evaluate(expression, object).value());
    } catch (...) {
        TellLater(std::current_exception());
        // A text that cannot be built shows nothing; the wizard goes on working.
        return {};
    }
}

// Does nothing while the status bar is hidden or there is no handle. A handle without an object
// clears the line.
void TqorWizardForm::BuildStatusText() {
    TkxCustomWizard* w = Wizard();
    if (!w || !handle_ || !w->StatusBar().Visible())
        return;
    osys::Object* object = handle_->object();
    if (!object) {
        SetStatusText({});
        return;
    }
    try {
        osys::ocl::Evaluator& ev = handle_->system()->evaluator();
        const QString name = ev.text(ev.evaluate(statusNameMember_, object).value());
        QString value = ev.text(ev.evaluate(statusExpression_, object).value());
        // A class the display value knows nothing of answers its class id ("CodificationAttribute"),
        // which tells a user nothing: the object's own name says which object the wizard holds.
        const osys::ClassInfo* type = object->classInfo();
        if (type && (value == type->name || value == type->expressionName())) {
            value.clear();
            // The first member the class has is used, even if its text is empty; with neither, the
            // line shows the name part alone.
            for (const char* member : {"fullName", "name"})
                if (object->findMember(QLatin1String(member))) {
                    value = ev.text(ev.evaluate(QLatin1String(member), object).value());
                    break;
                }
        }
        SetStatusText(WizardStatusLine(name, value));
    } catch (...) {
        TellLater(std::current_exception());
        // Errors while the status text is built are ignored: no status text.
        SetStatusText({});
    }
}
