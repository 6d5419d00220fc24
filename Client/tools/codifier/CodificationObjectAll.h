// The codes of one code table. Without a sub-object every code of the table is listed, to be edited,
// deleted and grouped ("Таблица кодификации"); with a sub-object (a material, a shape) the values of the
// table's attribute are listed with the sub-object's code for each, codes are entered there and one is
// chosen ("Выбор значения атрибута").
#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTreeView;
class TGroupedGridView;
class TCodificationAttributeItem;
class TCodificationCode;
class TCodificationTable;
class TPropHavingObject;
class TSubObjectInTable;

namespace osys {
class ListHandle;
class Object;
class ObjectListModel;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// Codes are the same code when they are equal trimmed and ignoring letter case (any alphabet).
bool SameCodificationCode(const QString& a, const QString& b);

// The code cell of the codifier grids: what the user types goes to the owner's entry rule instead of
// straight into the code, and a code whose length differs from its table's size is painted red.
class TCodificationCodeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TCodificationCodeDelegate(int codeColumn, QObject* parent);
    std::function<void(const QModelIndex& index, const QString& text)> Enter;
    std::function<bool(const QModelIndex& index)> Editable;
    std::function<bool(const QModelIndex& index)> Red;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int codeColumn_;
};

class TfrmCodificationObjectAll : public TObjectSpaceForm, public ITrackedForm {
    Q_OBJECT
public:
    explicit TfrmCodificationObjectAll(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmCodificationObjectAll() override;

    // Binds the table and the sub-object (none: all-codes mode); a sub-object the table does not yet
    // code gets its table entry. The attribute value is focused in object mode.
    void Setup(bool editable, TCodificationTable* table, TCodificationAttributeItem* focus,
               TPropHavingObject* subObject);
    bool ObjectMode() const { return subObject_ != nullptr; }
    bool Editable() const { return editable_; }
    TCodificationCode* Chosen() const { return chosen_; }

    // The code rule of both grids: the row's code (all codes) or the row's attribute value's code of
    // the sub-object (object mode) takes the text, or is refused with one error and left as stored.
    void EnterCode(osys::Object* row, const QString& text);
    // The focused row's object: a code (all codes) or an attribute value (object mode).
    osys::Object* Focused() const;
    // The code of an attribute value for the sub-object; none when it has none.
    TCodificationCode* ItemCode(TCodificationAttributeItem* item) const;
    // A code whose length differs from the table's size.
    bool IsOtherSize(const QString& code) const;

    void TrackedFormNotify(quint8 code) override;
    void UpdateActions();

    QStackedWidget* pcPages = nullptr;
    TGroupedGridView* tvAllCodes = nullptr;
    QTreeView* tvObjectCodes = nullptr;
    QComboBox* cbGrouping = nullptr;
    QLabel* lbTableCaption = nullptr;
    QLabel* lbTable = nullptr;
    QLabel* lbAttribute = nullptr;
    QLabel* lbSize = nullptr;
    QAction* actSelect = nullptr;  // "Вы&брать" (Ctrl+Enter)
    QAction* actDelete = nullptr;  // "Удалить код" (Delete)
    QAction* actAddItem = nullptr; // "Добавить значение атрибута..." (Insert)
    QAction* actOnlyAssigned = nullptr; // "Показать только с назначенными кодами" (Ctrl+F)
    QAction* actGrouping = nullptr; // "Группировка" (Alt+G)
    QAction* actClose = nullptr;    // "Закрыть" (Esc)
    osys::ObjectListModel* AllCodes() const { return allModel_; }
    osys::ObjectListModel* ObjectCodes() const { return objectModel_; }

    // The code column of either grid.
    static constexpr int kAllCodeColumn = 2;
    static constexpr int kObjectCodeColumn = 1;

protected:
    void done(int result) override;

private:
    void Choose();
    void DeleteFocused();
    void InformSubObject(osys::Object* row);
    void AddItem();
    void OnlyAssignedChanged();
    void GroupingChanged();
    void GroupBy(int entry);
    void Guarded(const std::function<void()>& act);
    TSubObjectInTable* Entry() const;
    QModelIndex SourceIndex(const QModelIndex& index) const;
    bool SubObjectPermits(osys::Object* code) const;

    bool editable_ = false;
    TCodificationTable* table_ = nullptr;
    TPropHavingObject* subObject_ = nullptr;
    TCodificationCode* chosen_ = nullptr;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::OclVariables* variables_ = nullptr;
    osys::ReferenceHandle* tableHandle_ = nullptr;
    osys::ListHandle* blhAllCodes_ = nullptr;
    osys::ListHandle* blhObjectCodes_ = nullptr;
    osys::ObjectListModel* allModel_ = nullptr;
    osys::ObjectListModel* objectModel_ = nullptr;
};

// Opens the codes of the table (object mode with a sub-object); answers the code chosen in object
// mode, none otherwise. The window is made for the call and goes when it closes.
TCodificationCode* ShowCodificationTable(TObjectSpace* space, bool editable, TCodificationTable* table,
                                         TCodificationAttributeItem* focus, TPropHavingObject* subObject);
