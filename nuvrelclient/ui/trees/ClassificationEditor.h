#pragma once

#include <QDialog>
#include <QString>
#include <map>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TVXSystemState;

// The applicability settings: the parts and design-element catalogue with check boxes, where an
// unchecked class is banned. OK bans and permits on the server what the user changed; Cancel sends
// nothing. Its size is kept under the user's settings key.
class TfrmEditClassification : public QDialog {
public:
    explicit TfrmEditClassification(QWidget* parent = nullptr);

    // Restores the size, fills the tree, checks the top rows and unchecks the banned ones.
    void Fill(TVXSystemState& AVXSystemState);
    // The description of the selected row.
    QString InfoText() const;
    // Loads the pictures of the visible rows (the timer's work).
    void ImageUpdateTimerTimer();

    QTreeWidget* Tree;
    QLabel* Image96;
    QLabel* lbInfo;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QTimer* ImageUpdateTimer;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    struct CaseInsensitiveLess {
        bool operator()(const QString& a, const QString& b) const {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        }
    };
    void TreeNodeCheckChanged(QTreeWidgetItem* item);
    void TreeSelectionChanged();
    void setBranch(QTreeWidgetItem* item, Qt::CheckState state, bool record);
    void refreshAncestors(QTreeWidgetItem* item);
    Qt::CheckState stateFromChildren(QTreeWidgetItem* item);
    void btnOkClick();
    void saveSize();

    TVXSystemState* fVXSystemState = nullptr;
    // node identifier -> checked
    std::map<QString, bool, CaseInsensitiveLess> fChangedNodes;
    bool fChecking = false;
    bool fSizeSaved = false;
};
