/*
 * Stands in for two panes of a window so that a test can check the calls they get and play the
 * user's part in them. Setters append a short text to a list the test owns, with "ts." or "ex."
 * telling the panes apart, and some keep their argument in a public field that the getters hand
 * back. The zone template creates either pane and offers it as its control. The list must outlive
 * the panes, which hold only a pointer to it.
 */
#pragma once
// Recording doubles of the typo-size and instance panes that the pair picker takes from the zone
// factories of the window services: what the picker calls of them, in order, in one log for both.
#include "Client/catalogue/mainwindow/ClientPanesIntf.h"
#include "Client/ui/Zones.h"

#include <QAction>
#include <QFont>
#include <QStringList>
#include <QWidget>

namespace pickertest {

// What the picker calls of the panes, in order, one log for both.
class TRecordingTypoSizes : public QWidget, public ITypoSizesPane {
public:
    explicit TRecordingTypoSizes(QStringList* log) : log_(log) {}
    void SetObjectSpace(TObjectSpace* space) override { log_->append(space ? "ts.space" : "ts.space(nil)"); }
    QAction* ActionAbility() override { return &ability; }
    void SetSortamentMaterial(osys::Object* pair) override {
        bound = pair;
        log_->append("ts.pair");
    }
    osys::Object* GetSortamentMaterial() override { return bound; }
    osys::Object* GetFocusedTypoSize() override { return located; }
    // The located object becomes the focused one, and null clears it. Null has its own entry, so
    // an exact search for "ts.locate" doesn't match a clearing call.
    void LocateTypoSize(osys::Object* typoSize) override {
        located = typoSize;
        log_->append(typoSize ? "ts.locate" : "ts.locate(nil)");
    }
    void SetGridFont(const QFont& font) override {
        log_->append(QStringLiteral("ts.font(%1)").arg(font.pointSize()));
    }

    // Handed out by address, so changes to its visibility or enabled state can be read here
    // directly.
    QAction ability;
    osys::Object* bound = nullptr;
    osys::Object* located = nullptr;

private:
    QStringList* log_;
};

class TRecordingSortamentEx : public QWidget, public ISortamentExPane {
public:
    explicit TRecordingSortamentEx(QStringList* log) : log_(log) {}
    void SetObjectSpace(TObjectSpace* space) override { log_->append(space ? "ex.space" : "ex.space(nil)"); }
    // Kept without a log entry; a test can trigger the stored command as the pane would.
    void SetSelectAction(QAction* action) override { select = action; }
    // Logs first, then runs the interface's own version, so the override adds only the entry.
    void SetSelectMode(int mode, QAction* action) override {
        log_->append(QStringLiteral("ex.mode(%1)").arg(mode));
        ISortamentExPane::SetSelectMode(mode, action);
    }
    void SetClientForm(TApplicationClientForm*) override {}
    void SetLocateInCatalogue(TLocateInCatalogue) override {}
    void ShowFirstPage() override {}
    void SetSortamentMaterial(osys::Object* pair) override {
        bound = pair;
        log_->append("ex.pair");
    }
    void SetTypoSizeValue(osys::Object*) override {}
    osys::Object* GetFocusedSortamentEx() override { return focused; }
    void LocateSortamentEx(osys::Object* instance) override {
        focused = instance;
        log_->append(instance ? "ex.locate" : "ex.locate(nil)");
    }
    void SetAPIElements(TAPIElements*) override {}
    void UpdateActions() override {}
    // The flag is written as a number: true gives "ex.singleLine(1)". GetSingleLine ignores it and
    // returns true.
    void SetSingleLine(bool on) override { log_->append(QStringLiteral("ex.singleLine(%1)").arg(on)); }
    bool GetSingleLine() const override { return true; }
    void SetGridFont(const QFont& font) override {
        log_->append(QStringLiteral("ex.font(%1)").arg(font.pointSize()));
    }
    void SetDimensionsFont(const QFont& font) override {
        log_->append(QStringLiteral("ex.dimensionsFont(%1)").arg(font.pointSize()));
    }

    QAction* select = nullptr;
    osys::Object* bound = nullptr;
    osys::Object* focused = nullptr;

private:
    QStringList* log_;
};

// Pane must be a QWidget constructible from the log pointer.
template <class Pane> class TPaneZone : public TCustomZone {
public:
    explicit TPaneZone(QStringList* log) : pane(new Pane(log)) {}
    QWidget* GetControl() override { return pane; }
    Pane* pane;
};

} // namespace pickertest
