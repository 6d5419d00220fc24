// The typo-size codes of one sortament and their size: the sortament's own code table, edited in a
// frame that the codifier setup window and the typo-size codes window both embed.
#pragma once

#include <QKeySequence>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QTreeView;
class TkxLocator;
class TObjectSpace;
class TCodificationCode;
class TCodificationObject;
class TCodificationTable;
class TSortament;
class TTypoSizeValue;

namespace osys {
class ListHandle;
class Object;
class ObjectListModel;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TframeTSVCodes : public QWidget {
    Q_OBJECT
public:
    // deleteShortcut: Delete in the window, Ctrl+Delete in the setup window's page.
    TframeTSVCodes(TObjectSpace* space, const QKeySequence& deleteShortcut, QWidget* parent = nullptr);
    ~TframeTSVCodes() override;

    // The list of a sortament's typo-size values: the source, the assigned filter and the locator's
    // condition, in that fixed form.
    static QString ListExpression(bool withInstances, bool onlyAssigned, const QString& condition);

    void SetEditable(bool editable);
    bool Editable() const { return editable_; }
    void SetSortament(TSortament* sortament);
    TSortament* Sortament() const { return sortament_; }
    TCodificationTable* Table() const { return table_; }
    // The typo-size of the object's instance is focused, and the sortament cannot be changed.
    void SetCodificationObject(TCodificationObject* object);
    // Rebuilds the list, keeping the focused value focused.
    void Rebuild();
    // The code rule of the grid: the value's code takes the text or is refused with one error.
    void EnterCode(TTypoSizeValue* value, const QString& text);
    // The size spin changed: written into the table at once.
    void SizeChanged(int size);
    void DeleteFocusedCode();
    TTypoSizeValue* Focused() const;
    // The filter text as the list's condition receives it (varArgument).
    const QString& FilterArgument() const { return argument_; }
    QList<TTypoSizeValue*> Listed() const;
    void UpdateActions();

    // Told after every change the frame makes.
    std::function<void()> OnChange;

    QLineEdit* edSortament = nullptr;
    QToolButton* btnSortament = nullptr;
    QLabel* lbCount = nullptr;
    QSpinBox* seSize = nullptr;
    QTreeView* tvCodes = nullptr;
    TkxLocator* Locator = nullptr;
    QAction* actOnlyAssigned = nullptr; // "Показать только типоразмеры с назначенными кодами" (Ctrl+F)
    QAction* actAbility = nullptr; // "Показать типоразмеры с экземплярами сортамента"
    QAction* actLocator = nullptr;    // "Показать фильтр" (Alt+F)
    QAction* actDeleteCode = nullptr; // "Удалить код"
    osys::ObjectListModel* Codes() const { return model_; }
    static constexpr int kCodeColumn = 1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseSortament();
    void LocatorToggled();
    void Changed();
    void Guarded(const std::function<void()>& act);
    void Trace(const QString& text) const;

    TObjectSpace* space_ = nullptr;
    bool editable_ = false;
    TSortament* sortament_ = nullptr;
    TCodificationTable* table_ = nullptr;
    TCodificationObject* object_ = nullptr;
    bool settingSize_ = false;
    QString argument_;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::OclVariables* variables_ = nullptr;
    osys::ReferenceHandle* sortamentHandle_ = nullptr;
    osys::ListHandle* list_ = nullptr;
    osys::ObjectListModel* model_ = nullptr;
};
