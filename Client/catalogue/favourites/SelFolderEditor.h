#pragma once

#include "Client/base/CustomApplication.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// The name of a favourites folder and whether it goes to the root.
class TfrmSelFolderEditor : public TManagedForm {
    Q_OBJECT
public:
    static constexpr int MinNameLength = 1;
    static constexpr int MaxNameLength = 255;

    explicit TfrmSelFolderEditor(QWidget* parent = nullptr);
    QString FormClassName() const override { return QStringLiteral("TfrmSelFolderEditor"); }

    QLineEdit* NameEdit() const { return edName_; }
    QCheckBox* RootBox() const { return cbRoot_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // Whether the trimmed name has an allowed length.
    static bool NameFits(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edName_ = nullptr;
    QCheckBox* cbRoot_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The folder editor, modal: kind 0 "Добавление", 1 "Изменение"; the root box enabled or not. On OK the
// trimmed name and the box come back and the answer is true.
bool EditFavoritesFolder(int kind, bool rootEnabled, QString& name, bool& root);
