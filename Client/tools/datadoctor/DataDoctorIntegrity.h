#pragma once
// The integrity check of the data doctor: fourteen steps over the catalogue database in a fixed order;
// the first two repair (as one unit), the others write their findings into the report.

#include "Client/tools/datadoctor/DataDoctor.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TADOSQLDirect;
namespace osys {
struct ClassInfo;
class Object;
}

// One step of the check. Made with the space, the indicator and the findings root, run once, freed.
class TDataDoctorActionIntegrityStep {
public:
    TDataDoctorActionIntegrityStep(TObjectSpace* space, TCustomProgressIndicator& indicator, xmlNodePtr root);
    virtual ~TDataDoctorActionIntegrityStep();
    TDataDoctorActionIntegrityStep(const TDataDoctorActionIntegrityStep&) = delete;
    TDataDoctorActionIntegrityStep& operator=(const TDataDoctorActionIntegrityStep&) = delete;

    // The element named by the class, with the header; called once after construction.
    void Create();
    virtual QString ClassName() const = 0;
    virtual void WriteHeader() {}
    virtual QString GetCaption() const { return ClassName(); }
    virtual bool CanStop() const { return true; }
    virtual bool HasReport() const { return true; }
    // Handles one candidate; true when it was a finding.
    virtual bool ProcessItem(int index) = 0;
    virtual void PrepareItems() {}
    // "go on".
    virtual bool Run(int step, int count);
    // The step's findings element goes (a stop during the step).
    void RemoveElement();
    xmlNodePtr Element() const { return element_; }

protected:
    void Header(const QStringList& captions);
    void Row(const QStringList& values);
    // Loops over the candidates with progress; true unless the indicator asked to stop.
    bool ProcessItems();
    // The candidates as objects of the class (or below), fetched in blocks, keyed by id.
    void FetchCandidates(const osys::ClassInfo* cls);
    osys::Object* Candidate(int index) const;
    const osys::ClassInfo* Class(const char* name) const;
    osys::ObjectList Evaluate(const QString& expression) const;

    TObjectSpace* space_;
    TCustomProgressIndicator& indicator_;
    xmlNodePtr root_;
    xmlNodePtr element_ = nullptr;
    std::vector<qint32> items_;
    std::vector<osys::Object*> objects_; // by candidate index; none where the id had no object
};

// A step whose candidates come from one query: the ids of its first column, in row order, each once.
class TSQLDataDoctorActionIntegrityStep : public TDataDoctorActionIntegrityStep {
public:
    TSQLDataDoctorActionIntegrityStep(TObjectSpace* space, TCustomProgressIndicator& indicator, xmlNodePtr root);
    ~TSQLDataDoctorActionIntegrityStep() override;
    virtual QString GetSQL() const = 0;
    // The class the candidates are fetched as.
    virtual const char* GetClassIndex() const = 0;
    bool Run(int step, int count) override;

protected:
    // "/*+LAST*/" on the database kinds 0 and 5, else empty.
    QString LastHint() const;
    // Steps with a candidate per result row (not per id) override it.
    virtual void FillItems();
    std::unique_ptr<TADOSQLDirect> query_;
};

// The factory of a step.
using TIntegrityStepFactory =
    std::function<std::unique_ptr<TDataDoctorActionIntegrityStep>(TObjectSpace*, TCustomProgressIndicator&, xmlNodePtr)>;

// The steps of the check for the space, in order.
std::vector<TIntegrityStepFactory> IntegritySteps(TObjectSpace* space);

class TDataDoctorActionIntegrity : public TDataDoctorAction {
public:
    using TDataDoctorAction::TDataDoctorAction;
    static bool IsAvailable(TObjectSpace*) { return true; }
    QString GetCaption() const override { return QStringLiteral("Проверка целостности данных"); }
    bool Execute() override { return RunIntegritySteps(); }
    bool RunIntegritySteps();
};
