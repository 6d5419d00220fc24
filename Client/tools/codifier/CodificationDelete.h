// Deleting an object of the codifier (or a catalogue object coded in its tables) may take codes away
// from catalogue objects: before it goes, the tree of what depends on it is shown ("Удаление..."), or a
// plain question when nothing does.
#pragma once

#include "Client/base/CustomApplication.h"

#include <QString>
#include <memory>

class QAction;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TObjectSpace;

namespace osys {
class Object;
class ObjectList;
namespace ocl {
class Variables;
}
} // namespace osys

// The three tree pages of the deletion window; one is shown, bound to the deleted object.
enum class TCodificationDeletePage { GroupOrCode, TableBased, SubObject };

// What the deletion of an object of that class says and shows. Texts are translated.
struct TCodificationDeleteKind {
    QString caption;
    QString question;
    int helpContext = 0; // 0: the window keeps its own
    TCodificationDeletePage page = TCodificationDeletePage::SubObject;
};
TCodificationDeleteKind CodificationDeleteKind(osys::Object* object);

class TfrmCodificationDelete : public TManagedForm {
    Q_OBJECT
public:
    TfrmCodificationDelete(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmCodificationDelete() override;

    // Chooses the caption, question and page by the object's class and binds that page's tree to it.
    void SetDeletingObject(osys::Object* object);
    osys::Object* DeletingObject() const { return deleting_; }
    const QString& Question() const { return question_; }
    bool Deleted() const { return deleted_; }
    TCodificationDeletePage Page() const { return page_; }
    QTreeWidget* VisibleTree() const;
    // The catalogue objects depending on the selected node's codifier object (varDependedObjects).
    const osys::ObjectList& DependedObjects() const;

    QStackedWidget* pcPages = nullptr;
    QTreeWidget* tvGroupOrCode = nullptr;
    QTreeWidget* tvTableBased = nullptr;
    QTreeWidget* tvSubObject = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnInfo = nullptr;
    QAction* actDelete = nullptr;   // "Удалить" (Delete), also "O&K"
    QAction* actCancel = nullptr;   // "О&тмена"
    QAction* actCollapse = nullptr; // "Свернуть дерево" (F5)
    QAction* actInfo = nullptr;     // "Подробнее..." (F3)

    // The delete command: a code goes with its table entry when it was the entry's last code, as one
    // step; anything else is deleted with its cascade. Raises what the deletion raised (the window
    // stays open then, nothing deleted).
    void DeleteObject();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill(QTreeWidgetItem* item);
    QTreeWidgetItem* MakeItem(const QString& description, osys::Object* object);
    void NodeChosen(QTreeWidgetItem* item);
    void ShowInfo();
    void UpdateActions();
    osys::Object* ObjectOf(const QTreeWidgetItem* item) const;

    TObjectSpace* space_;
    osys::Object* deleting_ = nullptr;
    QString question_;
    bool deleted_ = false;
    TCodificationDeletePage page_ = TCodificationDeletePage::SubObject;
    std::unique_ptr<osys::ocl::Variables> variables_;
    std::unique_ptr<osys::ObjectList> depended_;
};

// Deletes the object after the question (nothing depends on it) or the window (something does); true
// when it was deleted. A deletion the object system refuses is shown and answers false.
bool DeleteCodificationObject(osys::Object* object);
