#pragma once

#include "Client/base/CustomApplication.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

// The question before favourites are loaded into a root that already has parts: replace them, or
// add the file's content in a new folder.
class TfrmMsgLoadFavorites : public TManagedForm {
    Q_OBJECT
public:
    static constexpr int MaxNameLength = 255;

    explicit TfrmMsgLoadFavorites(QWidget* parent = nullptr);
    QString FormClassName() const override { return QStringLiteral("TfrmMsgLoadFavorites"); }

    QRadioButton* ReplaceChoice() const { return rbReplace_; }
    QRadioButton* AddChoice() const { return rbAdd_; }
    QLineEdit* NameEdit() const { return edName_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // 0 replace, 1 add.
    int Choice() const;
    QString FolderName() const;

private:
    void UpdateState();

    QRadioButton* rbReplace_ = nullptr;
    QRadioButton* rbAdd_ = nullptr;
    QLineEdit* edName_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// -1 cancelled; 0 replace; 1 add, with the trimmed folder name in name (given in: the default).
int AskFavoritesLoadMode(QString& name);
