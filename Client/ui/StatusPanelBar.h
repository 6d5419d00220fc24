#pragma once

#include <QList>
#include <QPointer>
#include <QStatusBar>
#include <QString>

class QLabel;
class TImageList;

// A status bar of indexed panels: each panel has a text (always plain text), a picture index, a width
// (0 or less: the panel takes what is left; never narrower than the text it shows when it is made, or
// its width or picture is set), a visibility and a click signal. The picture is drawn
// from the bar's image list at the left of the panel, the text beside it; without a list, or for an
// index outside it, the panel shows its text alone.
class TStatusPanelBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusPanelBar(QWidget* parent = nullptr);

    int AddPanel(int width, const QString& text = {}, int imageIndex = -1);
    int PanelCount() const { return int(panels_.size()); }

    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    int PanelImageIndex(int index) const;
    void SetPanelImageIndex(int index, int imageIndex);
    int PanelWidth(int index) const;
    void SetPanelWidth(int index, int width);
    bool PanelVisible(int index) const;
    void SetPanelVisible(int index, bool visible);
    QLabel* PanelLabel(int index) const;
    // The pictures of the panels (not owned); the panels repaint when the list changes.
    void SetImages(TImageList* images);
    TImageList* Images() const { return images_; }

signals:
    void panelClicked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Panel {
        QLabel* label = nullptr;
        int imageIndex = -1;
        int width = 0;
        bool visible = true;
    };
    void Apply(int index);
    void ApplyPicture(int index);
    QList<Panel> panels_;
    QPointer<TImageList> images_;
};

// The access panel (a status bar's panel 1 in the catalogue windows): "Только чтение" with picture 133
// for a read-only session, "Редактирование" with picture 78 in edit mode, else "Чтение" with 77.
void ShowAccessMode(TStatusPanelBar* bar, int panel, bool readOnly, bool editing);
