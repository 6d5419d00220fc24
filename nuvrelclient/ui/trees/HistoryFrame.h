#pragma once

#include <QWidget>

class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TVXSystemState;
struct TLastInsertedElement;

// The history page of the selection window: the inserted parts, newest first. It listens to the
// history store; a double click goes to the part's location, Delete removes the selected rows.
class TfrHistory : public QWidget {
public:
    // Makes the frame and registers it as the store's listener.
    static TfrHistory* CreateFrame(QWidget* owner, TVXSystemState& session);
    ~TfrHistory() override;

    void ReFillHistory();
    // Completes the description and picture of the first visible row that lacks them.
    void LoadPicsTimerTimer();
    // Asks, then removes the selected elements from the store and their rows.
    void DeleteSelected();
    void GoToRow(QTreeWidgetItem* item);
    static TLastInsertedElement* ElementOf(const QTreeWidgetItem* item);

    QLabel* band;
    QTreeWidget* tlHistory;
    QTimer* LoadPicsTimer;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TfrHistory(QWidget* owner, TVXSystemState& session);
    void changed(TLastInsertedElement* element, bool existed);
    QTreeWidgetItem* rowOf(const TLastInsertedElement* element) const;
    QTreeWidgetItem* addRow(TLastInsertedElement* element);
    static void showElement(QTreeWidgetItem* item);

    TVXSystemState& fVXSystemState;
    bool fLoading = false;
};
