#pragma once
// Which object an inherited property value comes from, with a button to that object's information.

#include "Client/base/CustomApplication.h"

class QLabel;
class QPushButton;
namespace osys {
class Object;
}

class TfrmInheritedPropValueInfo : public TManagedForm {
    Q_OBJECT
public:
    explicit TfrmInheritedPropValueInfo(QWidget* parent = nullptr);
    void SetObject(osys::Object* object);

    QLabel* imgObject = nullptr;
    QLabel* lbClass = nullptr;
    // The object's display value; opens its information dialog where its class has one.
    QPushButton* btnObject = nullptr;
    QPushButton* btnClose = nullptr;

private:
    osys::Object* object_ = nullptr;
};

// The dialog for the owner of an inherited value: modal.
void ShowInheritedPropValueInfo(osys::Object* object);
