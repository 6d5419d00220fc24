#pragma once

#include "Client/base/TracerIntf.h"
#include "Client/base/XMLElement.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <libxml/tree.h>

class TUserConfig;
namespace osys {
class ExternalStorage;
class Object;
class ObjectSpace;
namespace persist {
class Persistence;
}
} // namespace osys

// Each user's personal settings live as transient objects under the user's configuration while the
// program runs, and in one XML file per user between runs: a root "settings" with one child per
// section, in registration order ("self" first).
//
//     TTransientManager manager(std::make_unique<TFolderTransientStorage>(DefaultTransientFolder()));
//     manager.SetReporter([](const QString& text) { ShowError(text); });
//     TUserConfig* config = manager.CreateUserConfig(space, &persistence, &outside, false, userId);
//     ...
//     manager.SaveUserSettings(config);

// Where the users' files are kept: the shared data folder + "Vornik\VevedozezOzerUruzezev". Here that
// folder is private to the user (the files hold passwords and program commands).
QString DefaultTransientFolder();

class TCustomTransientStorage {
public:
    virtual ~TCustomTransientStorage() = default;
    // The user's XML text; empty when there is none.
    virtual QString Read(const QString& userId) = 0;
    virtual void Write(const QString& userId, const QString& xml) = 0;
    // Keeps the user's present file once beside it (an earlier copy is not overwritten) before a
    // writer replaces it wholesale with xml; a file that already holds xml needs no copy. None here.
    // Raises std::runtime_error when the copy fails.
    virtual void KeepBackup(const QString& userId, const QString& xml) {
        (void)userId;
        (void)xml;
    }

    // Where the store tells what went wrong with a file (a file kept aside, a write that failed).
    std::function<void(const QString&)> report;
    std::shared_ptr<ICustomTracer> tracer;

protected:
    void Report(const QString& text) const;
    void Trace(const QString& text) const;
};

// "users.ini" (section "files": user identifier = number, identifiers compared ignoring case) and one
// "<number>.xml" per user in one folder (0700; files 0600, written to a temporary file and renamed).
class TFolderTransientStorage : public TCustomTransientStorage {
public:
    explicit TFolderTransientStorage(const QString& folder);

    const QString& Folder() const { return folder_; }
    // The user's file; a user not yet in "users.ini" gets the next number, written at once.
    QString GetUserFileName(const QString& userId);

    // A file that is not well-formed XML is kept aside as "<name>.bad" (reported) and read as none.
    QString Read(const QString& userId) override;
    // Raises std::runtime_error with the reason when the text or the file cannot be written.
    void Write(const QString& userId, const QString& xml) override;
    // "<name>.bak" beside the user's file, when the file exists, differs from what Write(xml) writes
    // and that copy does not exist.
    void KeepBackup(const QString& userId, const QString& xml) override;

    // Caps on what is read from the folder.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

private:
    // What Write puts into a file for the text. Raises EXMLError for text that is not XML.
    static QByteArray FileBytes(const QString& xml);

    QString folder_;
};

class TTransientManager;

// One kind of setting, made for one load or save and freed after it.
class TCustomTransientSettings {
public:
    explicit TCustomTransientSettings(TTransientManager& manager) : manager_(manager) {}
    virtual ~TCustomTransientSettings() = default;

    virtual void Save(xmlNodePtr element) {}
    virtual void Load(xmlNodePtr element) {}
    virtual QString GetSectionName() const = 0;
    // Used when the file has no element for the section or its Load raised.
    virtual void SetDefaults(TUserConfig* config) {}

    TUserConfig* GetUserConfig() const;
    TTransientManager& Manager() const { return manager_; }
    static void WriteBool(xmlNodePtr element, const QString& name, bool value);
    static bool ReadBool(xmlNodePtr element, const QString& name);

    // A message the section leaves for the manager to report after loading or defaulting.
    QString ErrorText;

private:
    TTransientManager& manager_;
};

class TUserTransientSettings : public TCustomTransientSettings {
public:
    using TCustomTransientSettings::TCustomTransientSettings;
};

// "self": the configuration's sortProperties and abilityChecked.
class TRootSettings : public TUserTransientSettings {
public:
    using TUserTransientSettings::TUserTransientSettings;
    QString GetSectionName() const override { return QStringLiteral("self"); }
    void Save(xmlNodePtr element) override;
    void Load(xmlNodePtr element) override;
    void SetDefaults(TUserConfig* config) override;
};

// The process-wide list of sections, in registration order. The first use registers "self" and then
// every section of the program in the order of the file (RegisterSettingsSections), so no static
// initialiser decides the order.
using TTransientSettingsClass = std::function<std::unique_ptr<TCustomTransientSettings>(TTransientManager&)>;
std::vector<TTransientSettingsClass>& TransientSettingsClasses();
void RegisterTransientSettings(TTransientSettingsClass create);
template <class T> void RegisterTransientSettings() {
    RegisterTransientSettings([](TTransientManager& m) { return std::make_unique<T>(m); });
}
// Defined with the sections (SettingsSections.cpp).
void RegisterSettingsSections();

class TTransientManager {
public:
    explicit TTransientManager(std::unique_ptr<TCustomTransientStorage> storage);
    ~TTransientManager();
    TTransientManager(const TTransientManager&) = delete;
    TTransientManager& operator=(const TTransientManager&) = delete;

    // A new transient configuration of the user (id, isReadOnly), filled from the user's file. The
    // persistence and its outside storage are handed on to the sections that need them.
    TUserConfig* CreateUserConfig(osys::ObjectSpace& system, osys::persist::Persistence* persistence,
                                  osys::ExternalStorage* external, bool readOnly, const QString& userId);
    // A section the catalogue did not let be read raises the read's error (no section is set to its
    // defaults for it).
    void LoadUserSettings(TUserConfig* config);
    // A section that cannot be written keeps what the file holds for it; the others are written, then
    // the first section's error is raised.
    void SaveUserSettings(TUserConfig* config);
    // While SaveUserSettings runs: the element of the section in the user's file as it stands (read
    // once for the save); null when the file holds none or cannot be read.
    xmlNodePtr StoredSection(const QString& name);
    // A new object of the class (a TransientElement) linked to the current configuration.
    osys::Object* CreateTransientElement(const char* className);
    template <class T> T* CreateTransientElement() {
        return static_cast<T*>(CreateTransientElement(T::ClassName));
    }

    TUserConfig* UserConfig() const { return config_; }
    void SetUserConfig(TUserConfig* config) { config_ = config; }
    osys::persist::Persistence* GetPersistence() const { return persistence_; }
    osys::ExternalStorage* GetExternalStorage() const { return external_; }
    void SetPersistence(osys::persist::Persistence* persistence, osys::ExternalStorage* external) {
        persistence_ = persistence;
        external_ = external;
    }
    TCustomTransientStorage& Storage() const { return *storage_; }

    // The object space's read-only state.
    bool ReadOnly = false;

    // The identity of the open catalogue: every entry naming one of its objects is written with it,
    // and an entry written with another is kept aside as read (KeptEntries). An entry without one (an
    // older file) is taken for the open catalogue and carries its identity from the next save on.
    // Empty (a catalogue that holds none and may not be written): entries are written without one.
    void SetCatalogueIdentity(const QString& identity) { catalogue_ = identity; }
    const QString& CatalogueIdentity() const { return catalogue_; }
    // Whether an entry written with the identity (empty: none) belongs to the open catalogue.
    bool OfOpenCatalogue(const QString& identity) const {
        return identity.isEmpty() || catalogue_.isEmpty() || identity == catalogue_;
    }

    // Entries of a section that name objects the open catalogue does not hold (the favourites of
    // another catalogue the same user opens): kept as read, under the path of the entry that held
    // them, and written back with the section, so that opening another catalogue never drops them.
    struct TKeptEntry {
        QStringList Path;
        QString XML;
    };
    std::vector<TKeptEntry>& KeptEntries(const QString& section) { return kept_[section]; }

    // The application's message routine (shown, or traced when messages cannot be shown); none: traced.
    void SetReporter(std::function<void(const QString&)> reporter);
    void Report(const QString& text) const;
    void SetTracer(std::shared_ptr<ICustomTracer> tracer);
    const std::shared_ptr<ICustomTracer>& Tracer() const { return tracer_; }
    void Trace(const QString& text) const;

private:
    std::unique_ptr<TCustomTransientStorage> storage_;
    TUserConfig* config_ = nullptr;
    osys::persist::Persistence* persistence_ = nullptr;
    osys::ExternalStorage* external_ = nullptr;
    std::function<void(const QString&)> reporter_;
    std::shared_ptr<ICustomTracer> tracer_;
    std::map<QString, std::vector<TKeptEntry>> kept_;
    QString catalogue_;
    // The user's file as SaveUserSettings found it; read only when a section asks for it.
    std::optional<TXMLElement> stored_;
};
