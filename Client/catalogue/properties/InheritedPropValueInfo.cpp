/*
 * Fills a small modal window with one object's class name, display value and tree picture, and
 * lets the user open that object's own information from it. The constructor lays out widgets with
 * no object behind them; SetObject keeps the pointer and fills them, so it runs before the window
 * is shown. The button's handler reads the kept pointer at click time, so the object has to live
 * as long as the dialog is open.
 */
#include "Client/catalogue/properties/InheritedPropValueInfo.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/SlotGuard.h"

#include "Client/model/BusinessClasses.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmInheritedPropValueInfo::TfrmInheritedPropValueInfo(QWidget* parent) : TManagedForm(parent) {
    setObjectName(QStringLiteral("frmInheritedPropValueInfo"));
    setWindowTitle(QStringLiteral("Информация об источнике свойства"));
    SetHelpContext(23);
    setMinimumWidth(250);
    auto* root = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    imgObject = new QLabel(this);
    imgObject->setObjectName(QStringLiteral("imgObject"));
    imgObject->setFixedSize(16, 16);
    lbClass = new QLabel(this);
    lbClass->setObjectName(QStringLiteral("lbClass"));
    lbClass->setTextFormat(Qt::PlainText);
    line->addWidget(imgObject);
    line->addWidget(lbClass, 1);
    root->addLayout(line);
    btnObject = new QPushButton(this);
    btnObject->setObjectName(QStringLiteral("btnObject"));
    btnObject->setFlat(true);
    root->addWidget(btnObject);
    // The buttons come back in the order listed here, so the indexes below depend on it; the first
    // one, Close, is also the default button.
    const std::vector<QPushButton*> buttons = AddButtonRow(
        root, this, {{"btnClose", QStringLiteral("&Закрыть")}, {"btnHelp", QStringLiteral("С&правка")}});
    btnClose = buttons[0];
    QPushButton* btnHelp = buttons[1];
    // The fixed-size layout sizes the window to what its contents ask for, below the minimum width
    // set on the window: the layout itself holds the width.
    root->addStrut(250);
    layout()->setSizeConstraint(QLayout::SetFixedSize); // the height cannot change
    ConnectGuarded(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    // Connected before any object is known, hence the lookup at click time. CanRunInform is asked
    // again because the enabled state dates from SetObject.
    ConnectGuarded(btnObject, &QPushButton::clicked, this, [this] {
        if (auto* root = dynamic_cast<TBusinessClassesRoot*>(object_); root && root->CanRunInform())
            root->RunInform();
    });
}

// A null object, or one that is not a TBusinessClassesRoot, gives empty texts, a disabled button
// and picture index -1, which the range check below turns away.
void TfrmInheritedPropValueInfo::SetObject(osys::Object* object) {
    object_ = object;
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    lbClass->setText(root ? root->GetDisplayName() : QString());
    // A button's text reads '&' as a mnemonic: a display value is shown as it stands.
    btnObject->setText(root ? QString(root->GetDisplayValue()).replace(QLatin1Char('&'), QStringLiteral("&&"))
                            : QString());
    btnObject->setEnabled(root && root->CanRunInform());
    const TImageList* pictures = dmCommonUtils() ? dmCommonUtils()->ImageListTreeView : nullptr;
    const int index = root ? root->GetImageIndex() : -1;
    if (pictures && index >= 0 && index < pictures->Count())
        imgObject->setPixmap(pictures->Pixmap(index));
}

void ShowInheritedPropValueInfo(osys::Object* object) {
    if (!object)
        return;
    TfrmInheritedPropValueInfo dialog;
    dialog.SetObject(object);
    dialog.ShowModal();
}
