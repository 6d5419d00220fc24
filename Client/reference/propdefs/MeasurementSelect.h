#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

class QAction;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TMeasurementElement;
class TMeasurementEntity;
class TMeasurementUnit;
class TUserConfig;

// The measured entities of the user configuration's measurement manager with no parent entity, by
// caption; none without a manager.
std::vector<TMeasurementEntity*> RootMeasurementEntities(TUserConfig* config);
// The entity whose caption (or id) is the text, passed to the query as a typed variable; none when no
// entity has it.
TMeasurementEntity* FindMeasurementEntityByCaption(TObjectSpace* space, const QString& caption);
TMeasurementEntity* FindMeasurementEntityById(TObjectSpace* space, const QString& id);

// "Выбор измеряемой сущности": the entity tree, with the units grid of the focused entity behind the
// toggle "Подробнее..." (F3). Keeps the grid's width and the toggle in its form settings.
class TfrmMeasurementEntitySelect : public TManagedForm, public IFormSettingsClient {
    Q_OBJECT
public:
    explicit TfrmMeasurementEntitySelect(TUserConfig* config, QWidget* parent = nullptr);

    // Focuses the entity through the chain of its parents; false when it is not in the tree.
    bool Locate(TMeasurementEntity* entity);
    TMeasurementEntity* FocusedEntity() const;

    void LoadSettings(TFormSettings* settings) override;
    void SaveSettings(TFormSettings* settings) override;
    // The form settings' item names.
    static QString WidthSetting() { return QStringLiteral("cxGridUnits.width"); }
    static QString MoreSetting() { return QStringLiteral("ActionMore.Checked"); }

    QTreeWidget* tvEntities;
    QTreeWidget* cxGridUnits;
    QSplitter* splitter;
    QAction* ActionMore;
    QAction* ActionSelect;
    QPushButton* btnSelect;

private:
    void FillUnits();
    void ApplyMore();
    void UpdateActions();
    int UnitsWidth() const;
    void SetUnitsWidth(int width);
    int savedWidth_ = 0;
};

// The chosen entity, or none on cancel.
TMeasurementEntity* ShowMeasurementEntitySelect(TMeasurementEntity* current, TObjectSpace* space = nullptr);

// "Выбор единицы измерения": entities with their units (one entity alone when given).
class TfrmMeasurementSelect : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmMeasurementSelect(TObjectSpace* space, TMeasurementEntity* entity, QWidget* parent = nullptr);

    bool Locate(TMeasurementUnit* unit);
    TMeasurementUnit* FocusedUnit() const;
    // "designation (caption)".
    static QString UnitText(TMeasurementUnit* unit);

    QTreeWidget* tvUnits;
    QAction* ActionSelect;
    QAction* ActionExit;
    QAction* ActionCollapse;

private:
    void AddEntity(QTreeWidgetItem* parent, TMeasurementEntity* entity);
};

// The chosen unit, or currentUnit on cancel.
TMeasurementUnit* SelectMeasurementUnit(TObjectSpace* space, TMeasurementUnit* currentUnit,
                                        TMeasurementEntity* entity, QWidget* ownerWindow);
