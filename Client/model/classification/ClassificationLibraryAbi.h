#pragma once

// What a classification library and the program exchange: the exported functions (C calling
// convention, found by name) and the records handed to them. Shared by the engine and the test
// libraries; no Qt here. Texts are zero-terminated Windows-1251; output fields are fixed arrays and
// a library may fill one to the brim without its terminating zero, so the reader takes at most the
// field's size. Integers are 32-bit, Boolean results 16-bit (nonzero is true).

#include <cstddef>
#include <cstdint>

extern "C" {

// Called by the library once per reported item; the engine knows from its own state what it reads.
typedef void (*TClassificationCallback)();

// One key per callback (GetKeyList, ReadMember).
struct TClassificationKeyRec {
    char key[256];
    TClassificationCallback callback;
};

// One routine per callback (GetLibraryInfo).
struct TClassificationRoutineRec {
    char code[3];
    char name[256];
    int32_t ability;
    TClassificationCallback callback;
};

// One filter of the routine reported last per callback (GetLibraryInfo).
struct TClassificationFilterRec {
    char code[21];
    char name[256];
    TClassificationCallback callback;
};

// ReadObject records, one per class; GetDesignationAndClassID fills the leaf record.
struct TClassificationLeafRec {
    char code[256];
    char designation[256];
    char parentKey[256];
    char classID[256];
};

struct TClassificationNodeRec {
    char name[256];
    char parentKey[256];
};

struct TExternalPropDefCategoryRec {
    char name[256];
    int32_t priority;
};

struct TExternalPropDefRec {
    char name[256];
    int32_t options;
    int32_t propType;
    char code[256];
    int32_t priority;
    char categoryKey[256];
};

struct TExternalPropRec {
    char value[256];
    char propDefKey[256];
    char objectKey[256];
    char inhFromKey[256];
    char enumKey[256];
};

struct TExternalEnumRec {
    char value[256];
};

typedef void (*TGetLibraryInfo)(TClassificationRoutineRec* routine, TClassificationFilterRec* filter);
typedef void (*TGetKeyList)(const char* className, TClassificationKeyRec* keys);
typedef int16_t (*TExecuteCommand)(const char* command, const char* argument, int32_t number);
typedef int16_t (*TExistsObject)(const char* className, const char* key);
typedef void (*TReadMember)(const char* className, const char* ownerKey, const char* roleName,
                            TClassificationKeyRec* keys);
typedef void (*TReadObject)(const char* className, const char* key, void* record);
typedef void (*TGetDesignationAndClassID)(const char* key, TClassificationLeafRec* record);
typedef void (*TSetValue)(const char* className, const char* key, const char* value);
typedef void (*TCreateObject)(const char* className, const char* parentKey, char* newKey);
typedef int16_t (*TCanCreateObject)(const char* className, const char* key);
typedef void (*TDeleteObject)(const char* className, const char* key);
typedef int16_t (*TValidate)(const char* className, const char* key, const char* value, const char** message);

} // extern "C"

// The layouts the libraries are built against.
static_assert(offsetof(TClassificationKeyRec, callback) == 256);
static_assert(sizeof(TClassificationRoutineRec) == 272);
static_assert(offsetof(TClassificationRoutineRec, name) == 3);
static_assert(offsetof(TClassificationRoutineRec, ability) == 260);
static_assert(offsetof(TClassificationRoutineRec, callback) == 264);
static_assert(sizeof(TClassificationFilterRec) == 288);
static_assert(offsetof(TClassificationFilterRec, name) == 21);
static_assert(offsetof(TClassificationFilterRec, callback) == 280);
static_assert(sizeof(TClassificationLeafRec) == 1024);
static_assert(offsetof(TClassificationLeafRec, designation) == 256);
static_assert(offsetof(TClassificationLeafRec, parentKey) == 512);
static_assert(offsetof(TClassificationLeafRec, classID) == 768);
static_assert(offsetof(TClassificationNodeRec, parentKey) == 256);
static_assert(offsetof(TExternalPropDefCategoryRec, priority) == 256);
static_assert(offsetof(TExternalPropDefRec, options) == 256);
static_assert(offsetof(TExternalPropDefRec, propType) == 260);
static_assert(offsetof(TExternalPropDefRec, code) == 264);
static_assert(offsetof(TExternalPropDefRec, priority) == 520);
static_assert(offsetof(TExternalPropDefRec, categoryKey) == 524);
static_assert(offsetof(TExternalPropRec, propDefKey) == 256);
static_assert(offsetof(TExternalPropRec, objectKey) == 512);
static_assert(offsetof(TExternalPropRec, inhFromKey) == 768);
static_assert(offsetof(TExternalPropRec, enumKey) == 1024);

// The exports of a loaded library, bound by name; the optional ones stay null when missing.
struct TClassificationEntryPoints {
    TGetLibraryInfo dllGetLibraryInfo = nullptr;
    TGetKeyList dllGetKeyList = nullptr;
    TExecuteCommand dllExecuteCommand = nullptr;
    TExistsObject dllExistsObject = nullptr;
    TReadMember dllReadMember = nullptr;
    TReadObject dllReadObject = nullptr;
    TGetDesignationAndClassID dllGetDesignationAndClassID = nullptr;
    TSetValue dllSetValue = nullptr;
    TCreateObject dllCreateObject = nullptr;
    TCanCreateObject dllCanCreateObject = nullptr;
    TDeleteObject dllDeleteObject = nullptr;
    TValidate dllValidate = nullptr;
};
