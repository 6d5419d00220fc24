// One page of the code assignment dialog: what one template item codes for the object (its sub-object,
// the item's table or the sortament's typo-size codes) and the code chosen for it, as rows of transient
// objects that live exactly as long as the panel.
#pragma once

#include <QGroupBox>
#include <functional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TObjectSpace;
class TCodificationCode;
class TCodificationObject;
class TCodificationTemplateItem;
class TDummy;
class TNameAbleObject;
class TPropHavingObject;

namespace osys {
class Object;
}

class TfrmCodificationObjectFormBase : public QGroupBox {
    Q_OBJECT
public:
    TfrmCodificationObjectFormBase(TObjectSpace* space, TNameAbleObject* nativeObject,
                                   TCodificationTemplateItem* item, QWidget* parent = nullptr);
    ~TfrmCodificationObjectFormBase() override;

    TCodificationTemplateItem* TemplateItem() const { return item_; }
    TPropHavingObject* SubObject() const { return subObject_; }
    // The code chosen for the item; none while there is none.
    TCodificationCode* ObjectCode() const;
    bool CanChoose() const;
    // Opens the typo-size codes or the item's table in object mode and assigns the code chosen there.
    void Choose();
    // Makes the code the object's choice for the item.
    void Assign(TCodificationCode* code);
    // The grid read again from the rows.
    void Refresh();
    const std::vector<TDummy*>& Rows() const { return rows_; }

    // Told after every change of the choice.
    std::function<void()> OnChanged;
    // The panel asks its owner for the context menu at the global point.
    std::function<void(const QPoint& global)> OnContextMenu;

    QTreeWidget* tvRows = nullptr;

private:
    TDummy* AddRow(const QString& caption, osys::Object* object, const QString& value = {});
    TCodificationObject* Coded() const;
    QString ValueText(TDummy* row) const;

    TObjectSpace* space_;
    TNameAbleObject* native_;
    TCodificationTemplateItem* item_;
    TPropHavingObject* subObject_ = nullptr;
    std::vector<TDummy*> rows_;
    TDummy* codeRow_ = nullptr;
    TDummy* attributeRow_ = nullptr;
};
