#pragma once

#include "Client/automation/ComRequestEvaluator.h"
#include "Client/base/XMLElement.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// The requests "CreateOrUpdateObjectByXML" and "CreateObjectByXML": an automation client creates
// catalogue objects in one call from an XML text (a "newobject", or an "objects" batch of them).
// The text comes from outside, so it is read through the checked XML reader and the run is capped;
// every object is built inside an undo block of its own, so nothing of a failed object stays.

class TComRequestEvaluator;
class TAPIElements;
class TObjectSpace;
class TUndoManager;

// The caps of one request. Each refusal is error 120 with its message (the parser's caps: 1000).
struct TXMLImportLimits {
    // The text, its element nesting and its element count (the checked reader).
    TXMLReadLimits Read{4 * 1024 * 1024, 64, 20000};
    // Objects built inside the building of another (nested references and list children).
    int MaxNesting = 16;
    // Objects one request may build, nested and listed ones included.
    int MaxObjects = 2000;
    // Bytes of one description, inline or from a file: the catalogue's own limit.
    qint64 MaxDescription = kMaxDescriptionBytes;
    // Milliseconds one run may take; checked before each object is built.
    qint64 MaxMilliseconds = 120000;
};
// The caps every request uses (tests lower them).
TXMLImportLimits& XMLImportLimits();

// The registry value naming the only folder descriptions may be read from (none: no file is read).
//   Software\Vornik\Vodudorud\Automation   ImportFolder = "/path/to/folder"
inline const QString kXMLImportFolderKey = QStringLiteral("Software\\Vornik\\Vodudorud\\Automation");
inline const QString kXMLImportFolderName = QStringLiteral("ImportFolder");
QString XMLImportFolder();

namespace xmlimport {
inline constexpr int Duplicate = 100;
inline constexpr int CodeUsed = 102;
inline constexpr int Failed = 120;
inline constexpr int BadParent = 121;
inline constexpr int ParserError = 1000;
} // namespace xmlimport

class TXMLObjectCreator {
public:
    explicit TXMLObjectCreator(TComRequestEvaluator& evaluator);
    ~TXMLObjectCreator();
    TXMLObjectCreator(const TXMLObjectCreator&) = delete;
    TXMLObjectCreator& operator=(const TXMLObjectCreator&) = delete;

    // Parses, checks and builds; Code 0 on success. The text itself is never changed.
    void Run(const QString& xml);

    // The command and required-field check of an element; false also when an error is pending.
    bool CheckCommand(xmlNodePtr element);
    // The object of a "newobject" element, built in an undo block of its own that a failure cancels.
    osys::Object* CreateObject(xmlNodePtr element);
    // The object a reference element names (an "objectid" key, or a nested "newobject"); none when the
    // element is absent (no error) or on an error. className empty: the reference's own "classname".
    osys::Object* ResolveReference(xmlNodePtr element, const QString& className, const QString& path = {});
    using TBuilder = osys::Object* (TXMLObjectCreator::*)(xmlNodePtr);
    // Builds the "newobject" children of class className in the list element listPath, each given a
    // reference back to the owner first.
    void ReadChildren(xmlNodePtr element, osys::Object* owner, bool mandatory, bool writeClassName,
                      const QString& referenceName, const QString& className, const QString& listPath,
                      TBuilder builder);
    // The text of the child field element; empty when absent. Longer than maxLength characters: error.
    QString ReadField(xmlNodePtr element, const QString& fieldName, int maxLength);
    double ReadNumber(xmlNodePtr element, const QString& fieldName);
    void ReadDescription(xmlNodePtr element, osys::Object* object);
    // A duplicate (or a used code) sets its error and answers true.
    bool IsDuplicate(osys::Object* object);

    // ---- builders
    osys::Object* CreateTreeElement(const QString& className, xmlNodePtr element);
    void FillTreeElement(TAbsTreeElement* object, xmlNodePtr element);
    bool CheckParent(TAbsTreeElement* object);
    osys::Object* CreateMaterial(xmlNodePtr element);
    osys::Object* CreateSortament(xmlNodePtr element);
    osys::Object* CreateSortamentEx(xmlNodePtr element);
    osys::Object* CreateGOST(xmlNodePtr element);
    osys::Object* CreateDocumentProxy(const QString& kindName, xmlNodePtr element);
    osys::Object* CreatePropDef(xmlNodePtr element);
    bool CheckPropType(TPropDef* definition, int type);
    osys::Object* CreateEnumItem(xmlNodePtr element);
    osys::Object* CreatePropValue(xmlNodePtr element);
    // "origin", "min", "max", "low" and "high" into the record.
    void ReadNumbers(xmlNodePtr element, TPropValueRec& record);
    void ReadNumericValue(xmlNodePtr element, TPropValueRec& record);
    void ReadEnumValue(xmlNodePtr element, TPropValueRec& record);
    void ReadTextValue(xmlNodePtr element, TPropValueRec& record);
    void ReadBooleanValue(xmlNodePtr element, TPropValueRec& record);
    osys::Object* CreateTypoSizeValue(xmlNodePtr element);
    void ReadTypoSizeValues(TTypoSizeValue* typoSize, xmlNodePtr element);
    osys::Object* CreateSortamentMaterial(xmlNodePtr element);
    osys::Object* CreateSortamentPropDef(xmlNodePtr element);
    osys::Object* CreateSubstitution(xmlNodePtr element);

    // The top-level objects created, in order.
    std::vector<osys::Object*> Created;
    // "(%d) - %s" per failed child of a batch.
    QStringList ErrorLines;
    int Code = 0;
    QString Message;
    // The 24 class names the import knows.
    static const QStringList& ClassNames();

    TXMLImportLimits Limits = XMLImportLimits();

private:
    // Sets the error (the message translated, "%s" and "%d" filled in order).
    void SetError(int code, const char* message, const QStringList& args = {});
    // A cap was hit: the whole run fails, whatever a batch did before.
    void SetFatal(const char* message, const QStringList& args);
    // Counts an object about to be built and checks the caps; false when it must not be built.
    bool EnterBuild();
    osys::Object* Build(TBuilder builder, xmlNodePtr element);
    osys::Object* NewObject(const char* className);
    // A required reference that named nothing (without an error of its own) fails its object.
    void RequireObject(osys::Object* object, const QString& className);
    bool ReadDescriptionSource(xmlNodePtr element, QByteArray& source, QString& reason);
    void ProcessBatch(xmlNodePtr root);
    int ReadInteger(xmlNodePtr element, const QString& fieldName, int defaultValue);
    TMeasurementManager* MeasurementManager() const;

    TComRequestEvaluator& evaluator_;
    TObjectSpace* space_;
    osys::ObjectSpace* system_;
    TUndoManager* undo_;
    TAPIElements* kinds_;
    // The owners behind the back-references this run appended (never outside text).
    QHash<xmlNodePtr, osys::Object*> owners_;
    int depth_ = 0;
    int objects_ = 0;
    bool fatal_ = false;
    QElapsedTimer clock_;
};

// The topic of both request names: "xml" (required text) in, the created objects (and "ErrorMessages")
// or one error out.
class TComRequestXMLObjectCreator : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& evaluator) override;
    void Execute(TComRequestEvaluator& evaluator) override;
    bool Writes() const override { return true; }

private:
    TBOParam* xml_ = nullptr;
};

// Registers the two request names and the import's error rows (called from RegisterComRequestTopics).
void RegisterComRequestXMLObjectCreator();
