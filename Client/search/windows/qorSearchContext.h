#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QList>
#include <QPointer>
#include <array>
#include <memory>

class QAction;
class QMenu;
class QPushButton;
class QTabBar;
class QToolBar;
class TcxBoldTreeView;
class TqorSearchClassifierItem;
namespace osys {
class Object;
class SystemHandle;
} // namespace osys

// The group under which a search looks: a tab per catalogue tree (and the outside classifier), each
// showing its groups only; "Вы&брать" takes the selected group, or the tab's whole kind.
class TfrmQorSearchContext : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmQorSearchContext(QWidget* parent = nullptr);
    ~TfrmQorSearchContext() override;
    void SetObjectSpace(TObjectSpace* space) override;

    QTabBar* tc;
    TcxBoldTreeView* btv;
    QAction* ActionSelect;
    QAction* ActionCollapse;
    QToolBar* toolBar;
    QMenu* popup;
    QPushButton* btnSelect;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    int ObjectKind = 0;
    bool Chosen = false;

    // The object kind of a tab, and the tab of a kind (-1: none).
    static int TabKind(int tab);
    static int KindTab(int kind);

    void ShowKind(int kind);
    void ShowNode(osys::Object* node);
    // The tab whose root part the tree shows (-1: none).
    int EnabledRootPart() const { return enabledPart_; }
    osys::Object* SelectedObject() const;
    // The group the user picked, when it was deleted since (another session, a client): its name, until
    // the user picks again. "Выбрать" then refuses rather than take the row the tree moved to.
    const QString& LostPick() const { return lostPick_; }

private:
    void CurrentChanged();
    void UserActed();
    void tcChanging(int leaving);
    void tcChange();
    std::unique_ptr<osys::SystemHandle> system_;
    // Cleared when the object is deleted (the system handle tells).
    std::array<osys::Object*, 6> remembered_{};
    int current_ = -1;
    int enabledPart_ = -1;
    osys::Object* picked_ = nullptr;
    QString pickedText_;
    QString lostPick_;
};

// Lets the user choose the scope of the scope condition; true when chosen (the condition changed).
bool SelectSearchScope(TqorSearchClassifierItem& scopeItem, TObjectSpace* space);
