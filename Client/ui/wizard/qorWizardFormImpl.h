#pragma once

#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <memory>

namespace osys {
class ReferenceHandle;
class PlaceableSubscriber;
} // namespace osys

// A wizard's status line "name: value". A value of no more than blanks and brackets (a new object has
// no name yet: "Элемент шаблона кодификации:  ()") leaves only the name, which says what the wizard
// makes, without the colon.
QString WizardStatusLine(const QString& name, const QString& value);

// The program's wizard window: its caption is the program's dialog caption (or the caption format's
// text on the wizard object), and its status bar shows "name: value" of the wizard object, rebuilt on
// every change of it.
class TqorWizardForm : public TkxWizardForm {
    Q_OBJECT
public:
    explicit TqorWizardForm(QWidget* parent = nullptr);
    ~TqorWizardForm() override;

    void SetWizard(TkxCustomWizard* wizard) override;
    QString GetCaption() const override;

    void SetStatusNameMember(const QString& member);
    void SetStatusExpression(const QString& expression);
    const QString& StatusNameMember() const { return statusNameMember_; }
    const QString& StatusExpression() const { return statusExpression_; }
    // An OCL text on the wizard object; its text, when not empty, becomes the window's caption.
    void SetCaptionFormat(const QString& expression);

    // True drops woUseStdCloseQuery from the form's wizard, false adds it.
    static void SetWizardStdCloseQuery(TkxWizardForm* form, bool flag);

    osys::ReferenceHandle* brhWizardObject() const { return handle_.get(); }

private:
    void Resubscribe();
    void BuildStatusText();
    QString EvaluateText(const QString& expression) const;

    std::unique_ptr<osys::ReferenceHandle> handle_;
    std::unique_ptr<osys::PlaceableSubscriber> nameSubscriber_;
    std::unique_ptr<osys::PlaceableSubscriber> BoldPlaceableSubscriber;
    std::unique_ptr<osys::PlaceableSubscriber> captionSubscriber_;
    QString statusNameMember_ = QStringLiteral("displayName");
    QString statusExpression_ = QStringLiteral("displayValue");
    QString captionFormat_;
};
