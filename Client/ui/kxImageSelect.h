#pragma once

#include "Client/ui/ImageList.h"

#include <QComboBox>
#include <QFlags>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QToolButton;

enum TkxImageSelectOption { soComboBox = 1, soSelect = 2, soClear = 4 };
Q_DECLARE_FLAGS(TkxImageSelectOptions, TkxImageSelectOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TkxImageSelectOptions)

// The picture list of the picker: it opens only when the picker allows it, and draws its arrow only
// while the picker's drop-down button is shown.
class TkxImageSelectCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    bool ArrowVisible = true;
    std::function<bool()> CanPopup;
    std::function<void()> BeforePopup;
    std::function<void()> AfterPopup;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Picks a 16 by 16 picture: from an image list (the drop-down), from a bitmap file (the select button)
// or none (the clear button). The settings dialog uses it for the pictures of object kinds.
class TkxImageSelect : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TkxImageSelect* sender)>;
    using TCanSelectEvent = std::function<void(TkxImageSelect* sender, bool& canClose)>;

    // The filter of the select button's file chooser.
    static QString FileFilter();
    // Files larger than this are not read.
    static constexpr qint64 MaxFileSize = 1 << 20;

    explicit TkxImageSelect(QWidget* parent = nullptr);

    TkxImageSelectOptions Options() const { return options_; }
    void SetOptions(TkxImageSelectOptions options);
    TImageList* Images() const { return images_; }
    // The drop-down offers the images of the list; its button is enabled only when there are some.
    void SetImages(TImageList* images);
    // The chosen picture; empty (height 0) when there is none.
    const QImage& Picture() const { return picture_; }
    // A copy of the picture is kept; nullptr empties it. The Clear button follows.
    void SetPicture(const QImage* picture);

    // The select button: a file chooser through the dialog service. A file that is no 16 by 16
    // picture is refused and the chooser is asked again (OnCanSelect may change that answer); a file
    // that cannot be read shows "Error loading file." with the reason and changes nothing.
    void Select();
    // The clear button: no picture, then OnClear.
    void Clear();

    TkxImageSelectCombo* ButtonComboBox() const { return combo_; }
    QToolButton* ButtonSelect() const { return select_; }
    QToolButton* ButtonClear() const { return clear_; }
    // Whether the list now shows the picture (true) or the images of Images (false).
    bool ShowsPicture() const { return showsPicture_; }

    TNotifyEvent OnClear;
    TNotifyEvent OnSelect;
    TCanSelectEvent OnCanSelect;

private:
    void ShowPictureItems();
    void ShowImageItems();
    // Reads a picture file; an error text when it cannot be read.
    static QImage ReadPicture(const QString& path, QString& error, bool headerOnly);

    TkxImageSelectOptions options_ = TkxImageSelectOptions(soSelect) | soClear;
    QPointer<TImageList> images_;
    TImageList internal_;
    QImage picture_;
    TkxImageSelectCombo* combo_;
    QToolButton* select_;
    QToolButton* clear_;
    bool showsPicture_ = true;
    bool chosen_ = false;
};
