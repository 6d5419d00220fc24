# Units compiled alone, outside their target's unity batches (cmake/VdProject.cmake, vd_unity_apart).
# Either the unit defines a file-local name (in the comment) that another unit of the same target
# defines too, or it is a test whose fixture lives in an anonymous namespace while its tests do not:
# gcc warns of that (-Wsubobject-linkage) in every file but the one it compiles, so inside a batch.
# Remove a line when its reason is gone.

vd_unity_apart(nuvrelclient
    nuvrelclient/core/Content.cpp # serverOf
    nuvrelclient/core/FilteredTable.cpp # char1
    nuvrelclient/core/InstanceHolder.cpp # anyValue
    nuvrelclient/ui/FXCConfigFrame.cpp # tr_
    nuvrelclient/ui/FXCManager.cpp # TJoiningTypeInfo
    nuvrelclient/ui/Finder.cpp # char1
    nuvrelclient/ui/MainFormCommands.cpp # tr_
    nuvrelclient/ui/MainFormLists.cpp # SettingsKey
)
vd_unity_apart(osys_core
    platform/objectsystem/core/Links.cpp # memberName
    platform/objectsystem/core/UndoLog.cpp # contains
)
vd_unity_apart(osys_model
    platform/objectsystem/model/ModelLoader.cpp # field of a type in an anonymous namespace
)
vd_unity_apart(osys_ocl
    platform/objectsystem/ocl/Evaluator.cpp # field of a type in an anonymous namespace
    platform/objectsystem/ocl/Parser.cpp # isBlank
)
vd_unity_apart(platform_automation
    platform/automation/BusServer.cpp # field of a type in an anonymous namespace
)
vd_unity_apart(platform_system
    platform/system/Registry.cpp # field of a type in an anonymous namespace
)
vd_unity_apart(test_client_app_lifetime
    tests/Client/app/LifetimeTest.cpp # fixture LifetimeTest (anonymous namespace)
)
vd_unity_apart(test_client_app_window_details
    tests/Client/app/WindowDetailsTest.cpp # fixture WindowDetailsTest (anonymous namespace)
)
vd_unity_apart(test_client_applicability
    tests/Client/catalogue/applicability/AbilityEditorTest.cpp # fixture AbilityEditorTest (anonymous namespace)
)
vd_unity_apart(test_client_automation
    tests/Client/automation/ComRequestEvaluatorParamsTest.cpp # fixture ParamsTest (anonymous namespace)
    tests/Client/automation/ComRequestEvaluatorTest.cpp # Q
    tests/Client/automation/ComRequestToolsTest.cpp # Q
    tests/Client/automation/UTrelmoTest.cpp # Q
)
vd_unity_apart(test_client_automation_bus
    tests/Client/automation/bus/AutomationBusTest.cpp # fixture ProgramOnBus (anonymous namespace)
)
vd_unity_apart(test_client_automation_report
    tests/Client/automation/report/HtmlReportTest.cpp # fixture HtmlReport (anonymous namespace)
    tests/Client/automation/report/ObjectInfoTest.cpp # str
)
vd_unity_apart(test_client_automation_requests
    tests/Client/automation/requests/CodificationTest.cpp # kSteel20
    tests/Client/automation/requests/DialogDeleteTest.cpp # kSteel20
    tests/Client/automation/requests/ObjectKeysTest.cpp # kMetals
    tests/Client/automation/requests/ObjectNewTest.cpp # kMetals
    tests/Client/automation/requests/PropertiesTest.cpp # kSteel20
)
vd_unity_apart(test_client_base
    tests/Client/base/ConfigFileTest.cpp # fixture ConfigFileTest (anonymous namespace)
    tests/Client/base/ConnectionStringsTest.cpp # fixture OpenConnectionTest (anonymous namespace)
    tests/Client/base/GetObjectByIDTest.cpp # fixture GetObjectByIDTest (anonymous namespace)
    tests/Client/base/ReportFilesTest.cpp # fixture ReportsFolderTest (anonymous namespace)
    tests/Client/base/SecretStoreTest.cpp # unixMode
    tests/Client/base/TracerTest.cpp # fixture FileTracerTest (anonymous namespace)
)
vd_unity_apart(test_client_base_db
    tests/Client/base/db/FirebirdConnectionTest.cpp # fixture FirebirdConnectionTest (anonymous namespace)
    tests/Client/base/db/SchemaEditingTest.cpp # fixture SchemaEditing (anonymous namespace)
)
vd_unity_apart(test_client_catalogue_docsystem
    tests/Client/catalogue/docsystem/DocumentSystemTest.cpp # fixture DocumentSystemTest (anonymous namespace)
)
vd_unity_apart(test_client_catalogue_propdefs
    tests/Client/catalogue/propdefs/PropDefCatalogueWindowTest.cpp # fixture PropDefCatalogueWindowTest (anonymous namespace)
    tests/Client/catalogue/propdefs/PropDefManagerTest.cpp # fixture PropDefManagerTest, PropDefUsageTest (anonymous namespace)
)
vd_unity_apart(test_client_catalogue_related
    tests/Client/catalogue/related/RelatedTest.cpp # fixture RelatedTest (anonymous namespace)
)
vd_unity_apart(test_client_copy
    tests/Client/catalogue/copy/BoldObjectCopierTest.cpp # fixture BoldObjectCopierTest (anonymous namespace)
    tests/Client/catalogue/copy/CloneObjectTest.cpp # fixture CloneObjectTest (anonymous namespace)
)
vd_unity_apart(test_client_core_multiuser
    tests/Client/core/multiuser/LockFactoryTest.cpp # fixture LockFactoryTest (anonymous namespace)
    tests/Client/core/multiuser/ResourceCompetitionTest.cpp # fixture CompetitionTest (anonymous namespace)
)
vd_unity_apart(test_client_core_savepass
    tests/Client/core/space/savepass/SavePassTest.cpp # fixture SavePass (anonymous namespace)
)
vd_unity_apart(test_client_core_settings
    tests/Client/core/settings/TransientSettingsTest.cpp # fixture Settings (anonymous namespace)
)
vd_unity_apart(test_client_core_space
    tests/Client/core/space/ObjectSpaceTest.cpp # fixture ConnectedSpaceTest, ObjectSpaceTest (anonymous namespace)
)
vd_unity_apart(test_client_core_space_explorer
    tests/Client/core/space/TreeExplorerTest.cpp # fixture TreeExplorerTest (anonymous namespace)
)
vd_unity_apart(test_client_core_space_favorites
    tests/Client/core/space/favorites/FavoritesTreeTest.cpp # fixture FavoritesTree (anonymous namespace)
    tests/Client/core/space/favorites/FavoritesUndoTest.cpp # fixture FavoritesUndo (anonymous namespace)
)
vd_unity_apart(test_client_core_upgrade_db
    tests/Client/core/upgrade/FourZeroPatchesTest.cpp # Expect
)
vd_unity_apart(test_client_favourites
    tests/Client/catalogue/favourites/FavoritesTest.cpp # fixture FavoritesTest (anonymous namespace)
)
vd_unity_apart(test_client_legacy
    tests/Client/catalogue/legacy/LegacySelectPrototypeTest.cpp # fixture LegacySelectPrototypeTest (anonymous namespace)
)
vd_unity_apart(test_client_mainwindow
    tests/Client/catalogue/mainwindow/CatalogueTreesTest.cpp # fixture CatalogueTreesTest (anonymous namespace)
    tests/Client/catalogue/mainwindow/ClientFormTest.cpp # fixture ClientFormTest (anonymous namespace)
    tests/Client/catalogue/mainwindow/ClientStatusTest.cpp # fixture ClientStatusTest (anonymous namespace)
)
vd_unity_apart(test_client_mainwindow_commands
    tests/Client/catalogue/mainwindow/ClientFormCommandsTest.cpp # fixture ClientPanesTest, ClientRealInstancePaneTest (anonymous namespace)
)
vd_unity_apart(test_client_model
    tests/Client/model/BusinessClassesModelTest.cpp # str
    tests/Client/model/BusinessObjectsTest.cpp # str
    tests/Client/model/CatalogueSchemaTest.cpp # str
    tests/Client/model/CodificationTest.cpp # str
    tests/Client/model/DatabaseMappingTest.cpp # str
    tests/Client/model/DerivationBindingTest.cpp # str
    tests/Client/model/Integrator1CTest.cpp # fixture Integrator1C (anonymous namespace)
    tests/Client/model/MeasurementTest.cpp # fixture Measurement (anonymous namespace)
    tests/Client/model/PropertyDefinitionsTest.cpp # fixture PropertyDefinitions (anonymous namespace)
    tests/Client/model/PropertyValuesTest.cpp # fixture PropertyValues (anonymous namespace)
    tests/Client/model/ProseDerivationsTest.cpp # fixture ProseDerivations (anonymous namespace)
    tests/Client/model/SortamentsTest.cpp # str
    tests/Client/model/ToolsCategoriesFavoritesTest.cpp # str
    tests/Client/model/TreesTest.cpp # fixture Trees (anonymous namespace)
    tests/Client/model/UserSettingsTest.cpp # fixture UserSettings (anonymous namespace)
)
vd_unity_apart(test_client_model_classification
    tests/Client/model/classification/ClassificationEngineTest.cpp # fixture Classification (anonymous namespace)
)
vd_unity_apart(test_client_model_classification_db
    tests/Client/model/classification/db/OutsideStorageTest.cpp # fixture OutsideStorage (anonymous namespace)
)
vd_unity_apart(test_client_model_designations
    tests/Client/model/designations/DesignationEnvironmentTest.cpp # fixture DesignationUpkeep (anonymous namespace)
)
vd_unity_apart(test_client_model_ui
    tests/Client/model/ui/FormSettingsPropertiesTest.cpp # fixture FormSettingsProperties (anonymous namespace)
)
vd_unity_apart(test_client_model_values
    tests/Client/model/values/ValueTextsTest.cpp # fixture ValueTexts (anonymous namespace)
)
vd_unity_apart(test_client_pickers
    tests/Client/catalogue/pickers/SelectSortamentExTest.cpp # fixture SelectSortamentExTest (anonymous namespace)
    tests/Client/catalogue/pickers/SortamentExSelectTest.cpp # fixture SortamentExSelectTest (anonymous namespace)
)
vd_unity_apart(test_client_properties
    tests/Client/catalogue/properties/DialogsTest.cpp # fixture FilterTest, InheritedInfoTest, OrderingTest (anonymous namespace)
    tests/Client/catalogue/properties/PanelActionsTest.cpp # fixture PanelActionsTest (anonymous namespace)
    tests/Client/catalogue/properties/PanelTest.cpp # fixture PanelTest (anonymous namespace)
    tests/Client/catalogue/properties/PropertiesWindowTest.cpp # fixture PropertiesWindowTest (anonymous namespace)
    tests/Client/catalogue/properties/WizardPageTest.cpp # fixture WizardPageTest (anonymous namespace)
    tests/Client/catalogue/properties/ZoneTest.cpp # fixture ZoneTest (anonymous namespace)
)
vd_unity_apart(test_client_propvalues
    tests/Client/catalogue/propvalues/PropValueDialogTest.cpp # fixture PropValueDialogTest (anonymous namespace)
    tests/Client/catalogue/propvalues/PropValueEditorsTest.cpp # Retype
)
vd_unity_apart(test_client_reference_coatings
    tests/Client/reference/coatings/CoatingKindsTest.cpp # fixture CoatingKinds (anonymous namespace)
)
vd_unity_apart(test_client_reference_contexts
    tests/Client/reference/contexts/ContextsTest.cpp # fixture Contexts (anonymous namespace)
)
vd_unity_apart(test_client_reference_delete
    tests/Client/reference/delete/DeleteGroupTest.cpp # fixture DeleteGroup (anonymous namespace)
    tests/Client/reference/delete/DeleteObjectTest.cpp # fixture DeleteObject (anonymous namespace)
    tests/Client/reference/delete/ObjectDetailTest.cpp # fixture ObjectDetail (anonymous namespace)
    tests/Client/reference/delete/ObjectLinksTest.cpp # fixture ObjectLinks (anonymous namespace)
    tests/Client/reference/delete/ScreenshotTest.cpp # fixture Screenshots (anonymous namespace)
    tests/Client/reference/delete/SortamentExServicesTest.cpp # fixture SortamentExServices (anonymous namespace)
)
vd_unity_apart(test_client_reference_designation
    tests/Client/reference/designation/DesignationPatternTest.cpp # fixture PatternControl (anonymous namespace)
    tests/Client/reference/designation/DesignationPicturesTest.cpp # fixture ValueCells (anonymous namespace)
)
vd_unity_apart(test_client_reference_designation_editor
    tests/Client/reference/designation/editor/FieldDefEditorTest.cpp # fixture FieldEditor (anonymous namespace)
    tests/Client/reference/designation/editor/PatternEditorTest.cpp # fixture PatternEditor (anonymous namespace)
)
vd_unity_apart(test_client_reference_documents
    tests/Client/reference/documents/DocumentsTest.cpp # fixture Documents (anonymous namespace)
)
vd_unity_apart(test_client_reference_groupwizard
    tests/Client/reference/groupwizard/GroupWizardTest.cpp # fixture GroupWizard (anonymous namespace)
)
vd_unity_apart(test_client_reference_instances
    tests/Client/reference/instances/SortamentExViewerTest.cpp # fixture Viewer (anonymous namespace)
    tests/Client/reference/instances/SortamentExWizardTest.cpp # fixture InstanceWizard (anonymous namespace)
)
vd_unity_apart(test_client_reference_instances_pane
    tests/Client/reference/instances/pane/SortamentExPaneTest.cpp # fixture SortamentExPaneTest (anonymous namespace)
    tests/Client/reference/instances/pane/SortamentPickersTest.cpp # fixture SortamentPickersTest (anonymous namespace)
)
vd_unity_apart(test_client_reference_instances_window
    tests/Client/reference/instances/window/SortamentExPaneWindowTest.cpp # fixture SortamentExPaneWindowTest (anonymous namespace)
)
vd_unity_apart(test_client_reference_materials
    tests/Client/reference/materials/GroupSelectTest.cpp # fixture GroupSelect (anonymous namespace)
)
vd_unity_apart(test_client_reference_members
    tests/Client/reference/members/MembersTest.cpp # fixture Members, ShapeDependents (anonymous namespace)
)
vd_unity_apart(test_client_reference_propdefs
    tests/Client/reference/propdefs/PropDefWizardTest.cpp # fixture PropDefWizard (anonymous namespace)
    tests/Client/reference/propdefs/ScreenshotTest.cpp # fixture Screenshots (anonymous namespace)
    tests/Client/reference/propdefs/ValueEditorAndPickersTest.cpp # fixture Pickers, ValueEditor (anonymous namespace)
)
vd_unity_apart(test_client_reference_sortament_wizard
    tests/Client/reference/sortaments/SortamentWizardTest.cpp # fixture SortamentWizard (anonymous namespace)
)
vd_unity_apart(test_client_reference_sortaments
    tests/Client/reference/sortaments/DefiningSizesTest.cpp # fixture DefiningSizes (anonymous namespace)
)
vd_unity_apart(test_client_reference_suppliers
    tests/Client/reference/suppliers/SuppliersTest.cpp # fixture Suppliers (anonymous namespace)
)
vd_unity_apart(test_client_reference_typosizes
    tests/Client/reference/typosizes/AllowedTypoSizesTest.cpp # fixture AllowedTSV (anonymous namespace)
    tests/Client/reference/typosizes/CanDeleteSortamentExTest.cpp # fixture CanDeleteSortamentEx (anonymous namespace)
    tests/Client/reference/typosizes/GroupOperationTest.cpp # fixture GroupOperation (anonymous namespace)
    tests/Client/reference/typosizes/TypoSizeRoutinesTest.cpp # fixture TypoSizeRoutines (anonymous namespace)
)
vd_unity_apart(test_client_reference_typosizes_editor
    tests/Client/reference/typosizes/editor/TypoSizeValueEditorTest.cpp # fixture TypoSizeValueEditor (anonymous namespace)
    tests/Client/reference/typosizes/editor/TypoSizesEditorTest.cpp # fixture TypoSizesEditor (anonymous namespace)
)
vd_unity_apart(test_client_reference_typosizes_pane
    tests/Client/reference/typosizes/pane/TypoSizesPaneTest.cpp # fixture TypoSizesPaneTest (anonymous namespace)
    tests/Client/reference/typosizes/pane/TypoSizesPaneWindowTest.cpp # Texts
)
vd_unity_apart(test_client_reference_ui
    tests/Client/reference/ui/DesignationBitmapTest.cpp # fixture DesignationBitmap (anonymous namespace)
)
vd_unity_apart(test_client_reference_wizard
    tests/Client/reference/wizard/WizardPagesTest.cpp # fixture WizardPages (anonymous namespace)
    tests/Client/reference/wizard/WizardRunTest.cpp # fixture WizardRun (anonymous namespace)
)
vd_unity_apart(test_client_tools_categories
    tests/Client/tools/categories/CategoryCommandsTest.cpp # fixture CategoryCommandsTest (anonymous namespace)
    tests/Client/tools/categories/CategoryWindowsTest.cpp # fixture CategoryAssignTest, CategoryManagerTest, CategoryWindowsTest (anonymous namespace)
)
vd_unity_apart(test_client_tools_coatings
    tests/Client/tools/coatings/CoatingCellsTest.cpp # fixture CoatingCellsTest (anonymous namespace)
    tests/Client/tools/coatings/CoatingMainTest.cpp # fixture CoatingMainTest (anonymous namespace)
    tests/Client/tools/coatings/SetCoatingTest.cpp # fixture SetCoatingTest (anonymous namespace)
)
vd_unity_apart(test_client_tools_datadoctor
    tests/Client/tools/datadoctor/DataDoctorCommandTest.cpp # fixture DataDoctorCommandTest (anonymous namespace)
    tests/Client/tools/datadoctor/DataDoctorIntegrityTest.cpp # fixture Integrity (anonymous namespace)
    tests/Client/tools/datadoctor/DataDoctorRunTest.cpp # fixture DataDoctorRun, Maintenance, Report (anonymous namespace)
)
vd_unity_apart(test_client_tools_datadoctor_db
    tests/Client/tools/datadoctor/db/DataDoctorFirebirdTest.cpp # fixture DataDoctorFirebird (anonymous namespace)
)
vd_unity_apart(test_client_tools_pairs
    tests/Client/tools/pairs/ClipboardTest.cpp # fixture ClipboardTest (anonymous namespace)
    tests/Client/tools/pairs/CoupleMainTest.cpp # fixture CoupleTest (anonymous namespace)
    tests/Client/tools/pairs/PairSearchTest.cpp # fixture PairSearchTest (anonymous namespace)
)
vd_unity_apart(test_client_ui
    tests/Client/ui/BoldEditorsTest.cpp # fixture BoldEditorsTest (anonymous namespace)
    tests/Client/ui/BoldTreeViewTest.cpp # fixture BoldTreeViewTest (anonymous namespace)
    tests/Client/ui/GridViewsTest.cpp # fixture GridViewsTest (anonymous namespace)
    tests/Client/ui/LocatorTest.cpp # fixture LocatorFilter (anonymous namespace)
    tests/Client/ui/LockWindowsTest.cpp # fixture ViewerTest (anonymous namespace)
    tests/Client/ui/MessageCatalogueTest.cpp # fixture ActiveLocalizer (anonymous namespace)
    tests/Client/ui/SearchBoxTest.cpp # fixture SearchBox (anonymous namespace)
    tests/Client/ui/WizardTest.cpp # btNext
)
vd_unity_apart(test_client_ui_setup
    tests/Client/ui/setup/AboutBoxTest.cpp # fixture AboutBox (anonymous namespace)
    tests/Client/ui/setup/SetupTest.cpp # fixture Setup (anonymous namespace)
)
vd_unity_apart(test_model_codegen
    tests/devtools/model-codegen/GeneratedClassesTest.cpp # fixture Generated (anonymous namespace)
)
vd_unity_apart(test_nuvrelclient_core
    tests/nuvrelclient/core/FavoritesTest.cpp # fixture FavoritesTest (anonymous namespace)
    tests/nuvrelclient/core/FilteredTableTest.cpp # c1
    tests/nuvrelclient/core/NuvrelTest.cpp # fixture NuvrelTest (anonymous namespace)
    tests/nuvrelclient/core/ParamTablesTest.cpp # sizes
    tests/nuvrelclient/core/ServerConnectTest.cpp # fixture ServerConnectTest (anonymous namespace)
    tests/nuvrelclient/core/ServerRequestsTest.cpp # fixture ServerRequestsTest (anonymous namespace)
    tests/nuvrelclient/core/SystemLogTest.cpp # fixture SystemLogTest (anonymous namespace)
    tests/nuvrelclient/core/TranslatorTest.cpp # fixture TranslatorTest (anonymous namespace)
)
vd_unity_apart(test_nuvrelclient_ui
    tests/nuvrelclient/ui/ExtraPropsTest.cpp # fixture ExtraPropsTest (anonymous namespace)
    tests/nuvrelclient/ui/GUIFormsTest.cpp # fixture GUIFormsTest (anonymous namespace)
    tests/nuvrelclient/ui/HelpRouterTest.cpp # fixture HelpRouterTest (anonymous namespace)
    tests/nuvrelclient/ui/MainFormTest.cpp # fixture MainFormNavigationTest (anonymous namespace)
    tests/nuvrelclient/ui/NodeImagesTest.cpp # fixture NodeImagesTest (anonymous namespace)
    tests/nuvrelclient/ui/OGLViewerTest.cpp # fixture OGLViewerTest (anonymous namespace)
    tests/nuvrelclient/ui/OutsideDocsTest.cpp # fixture OutsideDocsTest (anonymous namespace)
    tests/nuvrelclient/ui/SizeTablesTest.cpp # c1
)
vd_unity_apart(test_osys_handles
    tests/platform/objectsystem/handles/HandlesTest.cpp # fixture HandlesTest (anonymous namespace)
)
vd_unity_apart(test_osys_ocl
    tests/platform/objectsystem/ocl/DerivationTest.cpp # Error
)
vd_unity_apart(test_osys_qtmodels
    tests/platform/objectsystem/qtmodels/ListModelTest.cpp # fixture ListModelTest (anonymous namespace)
    tests/platform/objectsystem/qtmodels/TreeModelTest.cpp # fixture TreeModelTest (anonymous namespace)
)
vd_unity_apart(test_platform_remotedata
    tests/platform/remotedata/RemoteDataTest.cpp # fixture RemoteDataTest (anonymous namespace)
)
vd_unity_apart(vd_test_pch
    tests/Client/automation/ComRequestEvaluatorTest.cpp # fixture EvaluatorTest (anonymous namespace)
    tests/Client/automation/ComRequestToolsTest.cpp # fixture ToolsFetchTest, ToolsTest (anonymous namespace)
    tests/Client/automation/report/ObjectInfoTest.cpp # fixture ObjectInfo (anonymous namespace)
    tests/Client/automation/requests/CodificationTest.cpp # fixture Codification (anonymous namespace)
    tests/Client/base/SecretStoreTest.cpp # fixture SecretFileTest (anonymous namespace)
    tests/Client/catalogue/propvalues/PropValueEditorsTest.cpp # fixture PropValueEditorsTest (anonymous namespace)
    tests/Client/model/BusinessObjectsTest.cpp # fixture BusinessObjects (anonymous namespace)
    tests/Client/model/CatalogueSchemaTest.cpp # fixture CatalogueSchema (anonymous namespace)
    tests/Client/reference/typosizes/pane/TypoSizesPaneWindowTest.cpp # fixture TypoSizesPaneWindowTest (anonymous namespace)
)
vd_unity_apart(vd_testsupport_catalogue
    testsupport/catalogue/LargeCatalogue.cpp # Table
)
vd_unity_apart(vodudorud_appcore
    Client/core/space/ObjectSpaceImpl.cpp # ErrorText
    Client/core/upgrade/qorPatches40.cpp # kInt
)
vd_unity_apart(vodudorud_windows
    Client/automation/ComRequestCodification.cpp # kMaxDepth
    Client/automation/ComRequestMeasurements.cpp # kMaxDepth
    Client/automation/ComRequestProperties.cpp # ClassOf
    Client/automation/ComRequestXMLObjectCreator.cpp # kDuplicate
    Client/catalogue/propdefs/PropDefProperties.cpp # kSection
    Client/catalogue/related/UframeSummary.cpp # kParameterExpression
    Client/reference/contexts/ContextObjects.cpp # kObjectRole
    Client/reference/contexts/ContextWindows.cpp # kDuplicate
    Client/reference/instances/SortamentExPane.cpp # Trace
    Client/reference/instances/SortamentPickers.cpp # kCategoriesRow
    Client/reference/materials/MaterialWizard.cpp # Permitted
    Client/reference/members/SortamentMembers.cpp # kDuplicate
    Client/reference/propdefs/PropDefWizard.cpp # kCodeLength
    Client/reference/suppliers/SupplierWindows.cpp # kDuplicate
    Client/reference/typosizes/TypoSizeLines.cpp # StatusDelegate
    Client/tools/categories/AdminCategoryAssign.cpp # kResource
    Client/tools/coatings/CoatingFilters.cpp # kHelpContext
    Client/tools/coatings/CoatingMain.cpp # kHelpContext
    Client/tools/coatings/SetCoating.cpp # kHelpContext
    Client/tools/codifier/Codification2.cpp # Holder
    Client/tools/codifier/CodificationObjectAll.cpp # Text
    Client/tools/codifier/CodificationObjectForm.cpp # Text
    Client/tools/codifier/CodificationObjectFormBase.cpp # Text
    Client/tools/codifier/CodificationSetup.cpp # Text
    Client/tools/codifier/CodificationTSVFrame.cpp # Text
    Client/tools/composites/Composites.cpp # kHelpContext
    Client/tools/pairs/CoupleFilters.cpp # kHelpContext
    Client/tools/pairs/CoupleMain.cpp # kHelpContext
    Client/tools/pairs/MainGlue.cpp # Window
    Client/tools/pairs/PairSearch.cpp # kValuesExpression
    Client/tools/suppliers/Suppliers.cpp # kHelpContext
)
