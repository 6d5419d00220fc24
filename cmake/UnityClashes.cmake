# Units that define the same file-local name (a constant, helper or type in an anonymous namespace)
# as another unit of their target. Each line names the units that define NAME; the target's unity
# batches are formed so that no two of them share one (cmake/VdProject.cmake, vd_unity_form_batches),
# and the units still compile in batches. A new unit whose batch fails with "redefinition of" or
# "reference to ... is ambiguous" joins the line of that name (or a new line), sorted.

vd_unity_separate(nuvrelclient anyValue nuvrelclient/core/FilteredTable.cpp
    nuvrelclient/core/InstanceHolder.cpp nuvrelclient/core/ParamTables.cpp nuvrelclient/ui/Finder.cpp)
vd_unity_separate(nuvrelclient char1 nuvrelclient/core/Content.cpp nuvrelclient/core/Favorites.cpp
    nuvrelclient/core/FilteredTable.cpp nuvrelclient/core/ServerConnect.cpp
    nuvrelclient/ui/FilteredTableFrame.cpp nuvrelclient/ui/Finder.cpp nuvrelclient/ui/trees/History.cpp)
vd_unity_separate(nuvrelclient char2 nuvrelclient/core/Content.cpp nuvrelclient/core/Favorites.cpp
    nuvrelclient/core/FilteredTable.cpp nuvrelclient/core/ServerConnect.cpp
    nuvrelclient/ui/FilteredTableFrame.cpp nuvrelclient/ui/Finder.cpp)
vd_unity_separate(nuvrelclient freeValueEnd nuvrelclient/core/ContentInstances.cpp
    nuvrelclient/core/ServerConnect.cpp)
vd_unity_separate(nuvrelclient isControl nuvrelclient/core/RemoteConnection.cpp
    nuvrelclient/core/TextUtils.cpp)
vd_unity_separate(nuvrelclient isHolePart nuvrelclient/ui/FXCConfigFrame.cpp nuvrelclient/ui/FXCManager.cpp)
vd_unity_separate(nuvrelclient isPivotPart nuvrelclient/ui/FXCConfigFrame.cpp nuvrelclient/ui/FXCManager.cpp)
vd_unity_separate(nuvrelclient isWebAddress nuvrelclient/core/RemoteConnection.cpp
    nuvrelclient/ui/OutsideDocs.cpp)
vd_unity_separate(nuvrelclient messageOf nuvrelclient/core/Content.cpp nuvrelclient/core/ServerConnect.cpp)
vd_unity_separate(nuvrelclient placementPrefix nuvrelclient/core/Content.cpp
    nuvrelclient/core/ServerConnect.cpp)
vd_unity_separate(nuvrelclient quoted nuvrelclient/core/Indexator.cpp nuvrelclient/ui/ExtraProps.cpp)
vd_unity_separate(nuvrelclient Registration nuvrelclient/ui/ClientDialogs.cpp
    nuvrelclient/ui/IndexProgress.cpp)
vd_unity_separate(nuvrelclient registration nuvrelclient/ui/ClientDialogs.cpp
    nuvrelclient/ui/IndexProgress.cpp)
vd_unity_separate(nuvrelclient serverOf nuvrelclient/core/Banner.cpp nuvrelclient/core/Content.cpp)
vd_unity_separate(nuvrelclient SettingsKey nuvrelclient/ui/MainForm.cpp nuvrelclient/ui/MainFormLists.cpp)
vd_unity_separate(nuvrelclient TJoiningTypeInfo nuvrelclient/ui/FXCConfigFrame.cpp
    nuvrelclient/ui/FXCManager.cpp)
vd_unity_separate(nuvrelclient tr_ nuvrelclient/core/AddConnectionDialog.cpp
    nuvrelclient/ui/ExtraPropsDialogs.cpp nuvrelclient/ui/FXCConfigFrame.cpp nuvrelclient/ui/MainForm.cpp
    nuvrelclient/ui/MainFormCommands.cpp nuvrelclient/ui/MainFormSelfTest.cpp
    nuvrelclient/ui/trees/FindConditionDialog.cpp nuvrelclient/ui/trees/SearchFrame.cpp)

vd_unity_separate(osys_core contains platform/objectsystem/core/StoreAccess.cpp
    platform/objectsystem/core/UndoLog.cpp)
vd_unity_separate(osys_core memberName platform/objectsystem/core/Derivation.cpp
    platform/objectsystem/core/Links.cpp)
vd_unity_separate(osys_ocl isBlank platform/objectsystem/ocl/Operations.cpp platform/objectsystem/ocl/Parser.cpp)

vd_unity_separate(tests_client_automation Q tests/Client/automation/ComRequestEvaluatorParamsTest.cpp
    tests/Client/automation/ComRequestEvaluatorTest.cpp tests/Client/automation/ComRequestToolsTest.cpp
    tests/Client/automation/UTrelmoTest.cpp tests/Client/automation/xmlimport/XMLImportTest.cpp)
vd_unity_separate(tests_client_automation kSteel20Id
    tests/Client/automation/ComRequestEvaluatorParamsTest.cpp
    tests/Client/automation/ComRequestEvaluatorTest.cpp)
vd_unity_separate(tests_client_automation str tests/Client/automation/report/HtmlReportTest.cpp
    tests/Client/automation/report/ObjectInfoTest.cpp)
vd_unity_separate(tests_client_catalogue TPaneZone tests/Client/catalogue/mainwindow/ClientStatusTest.cpp
    tests/Client/catalogue/pickers/SelectSortamentExTest.cpp)
vd_unity_separate(tests_client_catalogue TRecordingZone tests/Client/catalogue/mainwindow/ClientFormTest.cpp
    tests/Client/catalogue/related/RelatedTest.cpp)
vd_unity_separate(tests_client_classifier kD16 tests/Client/automation/requests/CodificationTest.cpp
    tests/Client/automation/requests/ObjectNewTest.cpp tests/Client/automation/requests/PropertiesTest.cpp)
vd_unity_separate(tests_client_classifier kDiameter tests/Client/automation/requests/CapsTest.cpp
    tests/Client/automation/requests/ObjectKeysTest.cpp tests/Client/automation/requests/ObjectNewTest.cpp
    tests/Client/automation/requests/PropertiesTest.cpp)
vd_unity_separate(tests_client_classifier kGost2590Sort tests/Client/automation/requests/CapsTest.cpp
    tests/Client/automation/requests/ObjectKeysTest.cpp tests/Client/automation/requests/ObjectNewTest.cpp)
vd_unity_separate(tests_client_classifier kMetals tests/Client/automation/requests/CapsTest.cpp
    tests/Client/automation/requests/ObjectKeysTest.cpp tests/Client/automation/requests/ObjectNewTest.cpp)
vd_unity_separate(tests_client_classifier kMeterMass tests/Client/automation/requests/ClassificationTest.cpp
    tests/Client/automation/requests/ObjectNewTest.cpp tests/Client/automation/requests/PropertiesTest.cpp)
vd_unity_separate(tests_client_classifier kRolled tests/Client/automation/requests/CapsTest.cpp
    tests/Client/automation/requests/ObjectKeysTest.cpp tests/Client/automation/requests/ObjectNewTest.cpp)
vd_unity_separate(tests_client_classifier kRoundBar tests/Client/automation/requests/ObjectKeysTest.cpp
    tests/Client/automation/requests/ObjectNewTest.cpp)
vd_unity_separate(tests_client_classifier kSteel20 tests/Client/automation/requests/CapsTest.cpp
    tests/Client/automation/requests/CodificationTest.cpp
    tests/Client/automation/requests/DialogDeleteTest.cpp tests/Client/automation/requests/ObjectKeysTest.cpp
    tests/Client/automation/requests/ObjectNewTest.cpp tests/Client/automation/requests/PropertiesTest.cpp)
vd_unity_separate(tests_client_classifier kSteels tests/Client/automation/requests/ObjectKeysTest.cpp
    tests/Client/automation/requests/ObjectNewTest.cpp)
vd_unity_separate(tests_client_classifier kTu5228 tests/Client/automation/requests/CapsTest.cpp
    tests/Client/automation/requests/ObjectKeysTest.cpp tests/Client/automation/requests/ObjectNewTest.cpp)
vd_unity_separate(tests_client_core Expect tests/Client/core/upgrade/FourZeroPatchesTest.cpp
    tests/Client/core/upgrade/StructurePatchesTest.cpp)
vd_unity_separate(tests_client_core kScript tests/Client/core/upgrade/AtomicityTest.cpp
    tests/Client/core/upgrade/PatchesTest.cpp)
vd_unity_separate(tests_client_model NotFormed tests/Client/model/SortamentsTest.cpp
    tests/Client/model/designations/DesignationsTest.cpp)
vd_unity_separate(tests_client_model Scene tests/Client/model/CodificationTest.cpp
    tests/Client/model/SortamentsTest.cpp tests/Client/model/designations/DesignationsTest.cpp)
vd_unity_separate(tests_client_model TextProvider tests/Client/model/MeasurementTest.cpp
    tests/Client/model/UserSettingsTest.cpp)
vd_unity_separate(tests_client_model str tests/Client/model/BusinessClassesCodeTest.cpp
    tests/Client/model/BusinessClassesModelTest.cpp tests/Client/model/BusinessObjectsTest.cpp
    tests/Client/model/CatalogueSchemaTest.cpp tests/Client/model/CodificationTest.cpp
    tests/Client/model/DatabaseMappingTest.cpp tests/Client/model/DerivationBindingTest.cpp
    tests/Client/model/SortamentsTest.cpp tests/Client/model/ToolsCategoriesFavoritesTest.cpp
    tests/Client/model/designations/DesignationsTest.cpp)
vd_unity_separate(tests_client_reference TPaneManager
    tests/Client/reference/instances/pane/SortamentExPaneTest.cpp
    tests/Client/reference/typosizes/pane/TypoSizesPaneTest.cpp)
vd_unity_separate(tests_client_reference TSourceZone
    tests/Client/reference/instances/pane/SortamentExPaneTest.cpp
    tests/Client/reference/typosizes/pane/TypoSizesPaneTest.cpp)
vd_unity_separate(tests_client_reference Texts tests/Client/reference/typosizes/pane/TypoSizesPaneTest.cpp
    tests/Client/reference/typosizes/pane/TypoSizesPaneWindowTest.cpp)
vd_unity_separate(tests_client_tools Count tests/Client/tools/composites/CompositesWindowTest.cpp
    tests/Client/tools/pairs/MainGlueTest.cpp)
vd_unity_separate(tests_client_ui Form tests/Client/ui/LocalizerTest.cpp tests/Client/ui/SearchBoxTest.cpp)
vd_unity_separate(tests_client_ui Recorder tests/Client/base/ui/ProgressTest.cpp
    tests/Client/ui/EditorDispatchTest.cpp)
vd_unity_separate(tests_client_ui Scene tests/Client/ui/EditorDispatchTest.cpp
    tests/Client/ui/LocationObjectsTest.cpp)
vd_unity_separate(tests_client_ui str tests/Client/base/db/BoldADOFetchTest.cpp
    tests/Client/ui/LocationObjectsTest.cpp)
vd_unity_separate(tests_client_ui unixMode tests/Client/base/ConfigFileTest.cpp
    tests/Client/base/SecretStoreTest.cpp)
vd_unity_separate(test_nuvrelclient_core c1 tests/nuvrelclient/core/FavoritesTest.cpp
    tests/nuvrelclient/core/FilteredTableTest.cpp)
vd_unity_separate(test_nuvrelclient_core c2 tests/nuvrelclient/core/FavoritesTest.cpp
    tests/nuvrelclient/core/FilteredTableTest.cpp tests/nuvrelclient/core/InstantiationTest.cpp)
vd_unity_separate(test_nuvrelclient_core sizes tests/nuvrelclient/core/LocationsTest.cpp
    tests/nuvrelclient/core/ParamTablesTest.cpp)
vd_unity_separate(test_nuvrelclient_ui c1 tests/nuvrelclient/ui/HistoryTest.cpp
    tests/nuvrelclient/ui/SizeTablesTest.cpp)
vd_unity_separate(test_nuvrelclient_ui sizes tests/nuvrelclient/ui/FXCElementsTest.cpp
    tests/nuvrelclient/ui/SizeTablesTest.cpp)

vd_unity_separate(vodudorud_appcore Create Client/core/upgrade/qorPatches30.cpp
    Client/core/upgrade/qorPatches40.cpp)
vd_unity_separate(vodudorud_appcore ErrorText Client/core/space/AbilityHook.cpp
    Client/core/space/ObjectSpaceImpl.cpp Client/core/upgrade/Patches.cpp)
vd_unity_separate(vodudorud_appcore F Client/core/upgrade/SchemaProcedures.cpp
    Client/core/upgrade/qorPatches30.cpp Client/core/upgrade/qorPatches40.cpp)
vd_unity_separate(vodudorud_appcore kInt Client/core/upgrade/qorPatches30.cpp
    Client/core/upgrade/qorPatches40.cpp)
vd_unity_separate(vodudorud_appcore kIntIndexed Client/core/upgrade/qorPatches30.cpp
    Client/core/upgrade/qorPatches40.cpp)
vd_unity_separate(vodudorud_appcore Registry Client/core/multiuser/LockFactory.cpp
    Client/core/space/ObjectSpaceImpl.cpp Client/core/space/search/CustomSearch.cpp Client/core/upgrade/Patches.cpp)

vd_unity_separate(vodudorud_windows Alive Client/catalogue/legacy/LegacySelectPrototype.cpp
    Client/reference/coatings/CoatingManager.cpp Client/reference/instances/SortamentExPane.cpp
    Client/reference/instances/SortamentPickers.cpp Client/tools/coatings/CoatingMain.cpp
    Client/tools/common/TwoTreeToolWindow.cpp Client/tools/pairs/CoupleMain.cpp)
vd_unity_separate(vodudorud_windows As Client/automation/ComRequestObjectNew.cpp
    Client/automation/ComRequestXMLObjectCreator.cpp)
vd_unity_separate(vodudorud_windows ChildNode Client/catalogue/pickers/SortamentExSelect.cpp
    Client/search/windows/qorSearchClassifier.cpp)
vd_unity_separate(vodudorud_windows ClassOf Client/automation/ComRequestCodification.cpp
    Client/automation/ComRequestObjectNew.cpp Client/automation/ComRequestProperties.cpp
    Client/reference/codifier/CodificationWizards.cpp Client/reference/sortaments/SortamentWizard.cpp
    Client/tools/coatings/CoatingMain.cpp)
vd_unity_separate(vodudorud_windows DisplayOf Client/automation/ComRequestXMLObjectCreator.cpp
    Client/tools/classifier/ClassLeafEditor.cpp Client/tools/pairs/MainGlue.cpp)
vd_unity_separate(vodudorud_windows DpiSource Client/reference/propdefs/PropDefWizard.cpp
    Client/reference/wizard/TreeLeafWizardForm.cpp)
vd_unity_separate(vodudorud_windows Holder Client/automation/ComRequestSearchAttributes.cpp
    Client/tools/codifier/Codification.cpp Client/tools/codifier/Codification2.cpp
    Client/tools/codifier/CodificationSetup.cpp)
vd_unity_separate(vodudorud_windows kBoolean Client/catalogue/propdefs/PropDefManager.cpp
    Client/tools/pairs/PropClipboard.cpp)
vd_unity_separate(vodudorud_windows kCategoriesRow Client/catalogue/propdefs/PropDefManager.cpp
    Client/reference/instances/SortamentExPane.cpp Client/reference/instances/SortamentPickers.cpp
    Client/tools/categories/AdminCategoryAll.cpp)
vd_unity_separate(vodudorud_windows kCodeLength Client/reference/materials/MaterialWizard.cpp
    Client/reference/propdefs/PropDefWizard.cpp)
vd_unity_separate(vodudorud_windows kCodeUsed Client/automation/ComRequestObjectNew.cpp
    Client/automation/ComRequestXMLObjectCreator.cpp)
vd_unity_separate(vodudorud_windows kCommands Client/catalogue/favourites/FavoritesImpl.cpp
    Client/catalogue/mainwindow/ClientForm.cpp)
vd_unity_separate(vodudorud_windows kDeleteMany Client/reference/materials/MaterialWizard.cpp
    Client/reference/sortaments/SortamentWizard.cpp)
vd_unity_separate(vodudorud_windows kDeleteOne Client/reference/materials/MaterialWizard.cpp
    Client/reference/sortaments/SortamentWizard.cpp)
vd_unity_separate(vodudorud_windows kDuplicate Client/automation/ComRequestObjectNew.cpp
    Client/automation/ComRequestXMLObjectCreator.cpp Client/reference/coatings/CoatingWizard.cpp
    Client/reference/contexts/ContextWindows.cpp Client/reference/documents/DocumWindows.cpp
    Client/reference/materials/MaterialWizard.cpp Client/reference/members/SortamentMembers.cpp
    Client/reference/propdefs/PropDefWizard.cpp Client/reference/sortaments/SortamentWizard.cpp
    Client/reference/suppliers/SupplierWindows.cpp)
vd_unity_separate(vodudorud_windows kEnumeration Client/automation/ObjectInfo.cpp
    Client/reference/propdefs/PropDefWizard.cpp Client/tools/coatings/SetCoating.cpp
    Client/tools/pairs/PropClipboard.cpp)
vd_unity_separate(vodudorud_windows kGroupsRow Client/catalogue/propdefs/PropDefManager.cpp
    Client/tools/categories/AdminCategoryAll.cpp)
vd_unity_separate(vodudorud_windows kHelpContext Client/automation/UHtmlReport.cpp
    Client/reference/instances/SortamentExWizard.cpp Client/tools/categories/CategoryFilter.cpp
    Client/tools/coatings/CoatingFilters.cpp Client/tools/coatings/CoatingMain.cpp
    Client/tools/coatings/SetCoating.cpp Client/tools/composites/ComponentEditor.cpp
    Client/tools/composites/Composites.cpp Client/tools/pairs/CoupleFilters.cpp
    Client/tools/pairs/CoupleMain.cpp Client/tools/pairs/MainGlue.cpp Client/tools/suppliers/Suppliers.cpp)
vd_unity_separate(vodudorud_windows kInheritedPicture Client/catalogue/legacy/LegacyProperties.cpp
    Client/tools/coatings/SetCoating.cpp Client/tools/pairs/CoupleMain.cpp)
vd_unity_separate(vodudorud_windows kLimits Client/reference/coatings/CoatingWizard.cpp
    Client/reference/contexts/ContextWindows.cpp Client/reference/documents/DocumWindows.cpp
    Client/reference/materials/MaterialWizard.cpp Client/reference/sortaments/SortamentWizard.cpp
    Client/reference/suppliers/SupplierWindows.cpp)
vd_unity_separate(vodudorud_windows kMaxDepth Client/automation/ComRequestClassifier.cpp
    Client/automation/ComRequestCodification.cpp Client/automation/ComRequestMeasurements.cpp
    Client/automation/ComRequestVodudorud.cpp)
vd_unity_separate(vodudorud_windows kNameLength Client/reference/materials/MaterialWizard.cpp
    Client/reference/sortaments/SortamentWizard.cpp)
vd_unity_separate(vodudorud_windows kNoCatalogue Client/automation/ComRequestEvaluator.cpp
    Client/automation/ComRequestXMLObjectCreator.cpp)
vd_unity_separate(vodudorud_windows kNumeric Client/automation/ObjectInfo.cpp
    Client/reference/propdefs/PropDefWizard.cpp Client/tools/coatings/SetCoating.cpp
    Client/tools/pairs/PropClipboard.cpp)
vd_unity_separate(vodudorud_windows kObjectRole Client/reference/coatings/CoatingManager.cpp
    Client/reference/contexts/ContextObjects.cpp Client/search/windows/ObjectAnalogs.cpp
    Client/tools/codifier/CodificationDelete.cpp Client/tools/common/ToolWindow.cpp)
vd_unity_separate(vodudorud_windows kParameterExpression Client/catalogue/related/PartnersForm.cpp
    Client/catalogue/related/UframeSummary.cpp)
vd_unity_separate(vodudorud_windows kPickerHelpContext Client/tools/pairs/CoupleFilters.cpp
    Client/tools/suppliers/Suppliers.cpp)
vd_unity_separate(vodudorud_windows kPropertiesOptions Client/tools/composites/Composites.cpp
    Client/tools/suppliers/Suppliers.cpp)
vd_unity_separate(vodudorud_windows kResource Client/catalogue/propdefs/PropDefManager.cpp
    Client/tools/categories/AdminCategoryAll.cpp Client/tools/categories/AdminCategoryAssign.cpp
    Client/tools/coatings/CoatingMain.cpp Client/tools/pairs/CoupleMain.cpp Client/tools/pairs/MainGlue.cpp)
vd_unity_separate(vodudorud_windows kRightsRow Client/tools/coatings/CoatingMain.cpp
    Client/tools/composites/Composites.cpp Client/tools/pairs/CoupleMain.cpp Client/tools/pairs/MainGlue.cpp
    Client/tools/suppliers/Suppliers.cpp)
vd_unity_separate(vodudorud_windows kSearchFlags Client/catalogue/legacy/LegacySelectPrototype.cpp
    Client/reference/contexts/ContextWindows.cpp)
vd_unity_separate(vodudorud_windows kSection Client/catalogue/propdefs/PropDefManager.cpp
    Client/catalogue/propdefs/PropDefProperties.cpp Client/reference/typosizes/AllowedTypoSizes.cpp
    Client/tools/pairs/CoupleFilters.cpp)
vd_unity_separate(vodudorud_windows kSelfSubstitute Client/automation/ComRequestXMLObjectCreator.cpp
    Client/reference/materials/MaterialWizard.cpp)
vd_unity_separate(vodudorud_windows kSet Client/automation/ObjectInfo.cpp
    Client/reference/propdefs/PropDefWizard.cpp)
vd_unity_separate(vodudorud_windows kTabs Client/catalogue/mainwindow/ClientForm.cpp
    Client/catalogue/propdefs/PropDefProperties.cpp)
vd_unity_separate(vodudorud_windows kText Client/reference/designation/FieldDefEditor.cpp
    Client/tools/coatings/SetCoating.cpp)
vd_unity_separate(vodudorud_windows kTool Client/tools/coatings/CoatingFilters.cpp
    Client/tools/coatings/CoatingMain.cpp)
vd_unity_separate(vodudorud_windows kTypoSizesRightsRow Client/catalogue/pickers/SelectSortamentEx.cpp
    Client/reference/typosizes/TypoSizesPane.cpp)
vd_unity_separate(vodudorud_windows kValueExpression Client/catalogue/related/PartnersForm.cpp
    Client/catalogue/related/UframeSummary.cpp)
vd_unity_separate(vodudorud_windows kValuesExpression Client/catalogue/propdefs/PropDefProperties.cpp
    Client/tools/pairs/CoupleMain.cpp Client/tools/pairs/PairSearch.cpp)
vd_unity_separate(vodudorud_windows LineOf Client/reference/typosizes/TypoSizeLines.cpp
    Client/reference/typosizes/TypoSizeValueEditor.cpp)
vd_unity_separate(vodudorud_windows LocationOf Client/tools/coatings/CoatingMain.cpp
    Client/tools/composites/Composites.cpp Client/tools/suppliers/Suppliers.cpp)
vd_unity_separate(vodudorud_windows ManagerInstance Client/reference/coatings/CoatingManager.cpp
    Client/reference/contexts/ContextWindows.cpp)
vd_unity_separate(vodudorud_windows NameIs Client/automation/ComRequestXMLObjectCreator.cpp
    Client/catalogue/favourites/FavoritesImpl.cpp)
vd_unity_separate(vodudorud_windows NameOf Client/automation/ComRequestCategories.cpp
    Client/automation/ComRequestClassifier.cpp Client/automation/ComRequestTools.cpp
    Client/automation/ComRequestXMLObjectCreator.cpp Client/automation/ObjectInfo.cpp
    Client/reference/contexts/ContextObjects.cpp)
vd_unity_separate(vodudorud_windows PathOf Client/automation/ComRequestObjectNew.cpp
    Client/reference/documents/DocumWindows.cpp)
vd_unity_separate(vodudorud_windows Permitted Client/catalogue/pickers/SortamentExSelect.cpp
    Client/reference/materials/MaterialSelect.cpp Client/reference/materials/MaterialWizard.cpp
    Client/tools/classifier/ClassLeafEditor.cpp Client/tools/composites/ComponentEditor.cpp
    Client/tools/composites/Composites.cpp Client/tools/suppliers/Suppliers.cpp)
vd_unity_separate(vodudorud_windows Reader Client/automation/ComRequestCategories.cpp
    Client/automation/ComRequestClassifier.cpp Client/automation/ObjectInfo.cpp)
vd_unity_separate(vodudorud_windows ScreenDpi Client/reference/instances/SortamentExWizard.cpp
    Client/reference/propdefs/PropDefWizard.cpp)
vd_unity_separate(vodudorud_windows SpaceOf Client/reference/documents/DocumWindows.cpp
    Client/reference/members/SortamentMembers.cpp)
vd_unity_separate(vodudorud_windows StatusDelegate Client/reference/typosizes/CanDeleteSortamentEx.cpp
    Client/reference/typosizes/TypoSizeLines.cpp)
vd_unity_separate(vodudorud_windows TCommand Client/catalogue/favourites/FavoritesImpl.cpp
    Client/catalogue/mainwindow/ClientForm.cpp)
vd_unity_separate(vodudorud_windows Text Client/catalogue/related/PartnersForm.cpp
    Client/reference/instances/SortamentExPane.cpp Client/reference/instances/SortamentPickers.cpp
    Client/reference/typosizes/TypoSizesPane.cpp Client/tools/codifier/Codification.cpp
    Client/tools/codifier/Codification2.cpp Client/tools/codifier/CodificationObjectAll.cpp
    Client/tools/codifier/CodificationObjectForm.cpp Client/tools/codifier/CodificationObjectFormBase.cpp
    Client/tools/codifier/CodificationSetup.cpp Client/tools/codifier/CodificationTSVFrame.cpp)
vd_unity_separate(vodudorud_windows THolder Client/automation/ComRequestSearchAttributes.cpp
    Client/tools/codifier/Codification.cpp Client/tools/codifier/Codification2.cpp
    Client/tools/codifier/CodificationSetup.cpp)
vd_unity_separate(vodudorud_windows Trace Client/reference/designation/DesignationPatternEditor.cpp
    Client/reference/instances/SortamentExPane.cpp Client/reference/typosizes/TypoSizesPane.cpp)
vd_unity_separate(vodudorud_windows TTab Client/catalogue/mainwindow/ClientForm.cpp
    Client/catalogue/propdefs/PropDefProperties.cpp)
vd_unity_separate(vodudorud_windows U Client/automation/ComRequestMeasurements.cpp
    Client/automation/ComRequestXMLObjectCreator.cpp)
vd_unity_separate(vodudorud_windows UsageTab Client/catalogue/mainwindow/ClientForm.cpp
    Client/catalogue/propdefs/PropDefProperties.cpp)
vd_unity_separate(vodudorud_windows ValueDelegate Client/reference/instances/SortamentExWizard.cpp
    Client/reference/typosizes/TypoSizeLines.cpp)
vd_unity_separate(vodudorud_windows Window Client/catalogue/legacy/LegacySelectPrototype.cpp
    Client/tools/coatings/CoatingMain.cpp Client/tools/composites/Composites.cpp
    Client/tools/pairs/CoupleMain.cpp Client/tools/pairs/MainGlue.cpp Client/tools/suppliers/Suppliers.cpp)

vd_unity_form_batches()
